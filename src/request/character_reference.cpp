#include "request/character_reference.h"

#include <cstddef>

namespace {

constexpr uint32_t REPLACEMENT = 0xFFFD;
constexpr uint64_t MAX_CODE_POINT = 0x10FFFF;

// What a browser shows for a reference to 0x80 + i; 0 where the byte has no
// windows-1252 character and the value stands.
constexpr uint32_t WINDOWS_1252_HIGH[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

int digit_value(char c, uint32_t base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The reference at text[at] (which is '&'): its length, or 0 when there is
// none, and its value, which stops growing past the largest code point.
std::size_t reference_at(std::string_view text, std::size_t at, uint64_t& value) {
  std::size_t i = at + 1;
  if (i >= text.size() || text[i] != '#') return 0;
  ++i;
  uint32_t base = 10;
  if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  }
  const std::size_t first_digit = i;
  value = 0;
  for (int d; i < text.size() && (d = digit_value(text[i], base)) >= 0; ++i) {
    if (value <= MAX_CODE_POINT) value = value * base + static_cast<uint64_t>(d);
  }
  if (i == first_digit) return 0;
  if (i < text.size() && text[i] == ';') ++i;
  return i - at;
}

}  // namespace

uint32_t shown_code_point(uint64_t value) {
  if (value == 0 || value > MAX_CODE_POINT || (value >= 0xD800 && value <= 0xDFFF))
    return REPLACEMENT;
  const auto cp = static_cast<uint32_t>(value);
  if (cp >= 0x80 && cp <= 0x9F && WINDOWS_1252_HIGH[cp - 0x80] != 0)
    return WINDOWS_1252_HIGH[cp - 0x80];
  return cp;
}

bool any_character_reference(std::string_view text,
                             const std::function<bool(uint32_t code_point)>& found) {
  for (std::size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
    uint64_t value = 0;
    if (reference_at(text, at, value) > 0 && found(shown_code_point(value))) return true;
  }
  return false;
}
