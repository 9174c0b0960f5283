/*
 * Walks a text for numeric references and reports each as the code point a browser would display.
 * any_character_reference finds them, shown_code_point maps the value, and the callback's result
 * decides whether the walk stops.
 */
#include "request/character_reference.h"

#include <cstddef>

#include "io/numeric_reference.h"

namespace {

constexpr uint32_t REPLACEMENT = 0xFFFD;

// What a browser shows for a reference to 0x80 + i; 0 where the byte has no
// windows-1252 character and the value stands.
constexpr uint32_t WINDOWS_1252_HIGH[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace

uint32_t shown_code_point(uint64_t value) {
  if (value == 0 || value > MAX_CODE_POINT || (value >= 0xD800 && value <= 0xDFFF))
    return REPLACEMENT;
  // Narrowed only after the range test: cut earlier, 0x100000041 would pass for 0x41.
  const auto cp = static_cast<uint32_t>(value);
  // 0x96 takes entry 22, 0x2013; 0x81 has a 0 entry and stays 0x81.
  if (cp >= 0x80 && cp <= 0x9F && WINDOWS_1252_HIGH[cp - 0x80] != 0)
    return WINDOWS_1252_HIGH[cp - 0x80];
  return cp;
}

bool any_character_reference(std::string_view text,
                             const std::function<bool(uint32_t code_point)>& found) {
  for (std::size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
    const NumericReference ref = scan_numeric_reference(text.substr(at));
    // A reference without its ';' counts too, since ref.closed is not consulted.
    if (ref.length > 0 && found(shown_code_point(ref.value))) return true;
  }
  return false;
}
