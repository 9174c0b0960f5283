#include "page/web_address.h"

#include <cstddef>
#include <initializer_list>

namespace {

// Folds only the text, so lower_prefix must already be in lower case.
bool starts_without_case(std::string_view text, std::string_view lower_prefix) {
  if (text.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool is_web_address(std::string_view text) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (!starts_without_case(text, scheme)) continue;
    const std::string_view rest = text.substr(scheme.size());
    return !rest.empty() && rest.find_first_of("/?#") != 0;
  }
  return false;
}
