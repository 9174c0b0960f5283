/*
 * Reports the first failed row of a list of checks, and supplies range and size tests.
 */
#include "rules/field_checks.h"

#include "store/layout.h"

// The rows are evaluated before the call, so an earlier row cannot guard a later one.
std::optional<std::string> first_failure(std::initializer_list<FieldCheck> checks) {
  for (const FieldCheck& check : checks)
    if (!check.passes) return check.message;
  return std::nullopt;
}

// NaN and the infinities from a decimal field fail here.
bool in_range(double value, double low, double high) { return value >= low && value <= high; }

bool hp_fits(std::string_view hp) { return hp.size() <= layout::HP_LIMIT; }
bool mail_fits(std::string_view mail) { return mail.size() <= layout::MAIL_LIMIT; }
