#pragma once
// The pieces of the account forms' checks: a handler lists its checks as a
// table of rows, and the first row that fails is the one reported.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

struct FieldCheck {
  bool passes;
  std::string message;
};

// The message of the first row that fails.
std::optional<std::string> first_failure(std::initializer_list<FieldCheck> checks);

bool in_range(double value, double low, double high);
// hp and mail must fit their stored fields (store/layout.h).
bool hp_fits(std::string_view hp);
bool mail_fits(std::string_view mail);
