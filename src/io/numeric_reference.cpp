/*
 * Measures the numeric character reference at the start of a text and computes its value, without
 * judging whether that code point is valid.
 */
#include "io/numeric_reference.h"

namespace {

int digit_value(char c, uint32_t base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

NumericReference scan_numeric_reference(std::string_view text) {
  if (text.size() < 3 || text[0] != '&' || text[1] != '#') return {};
  std::size_t i = 2;
  uint32_t base = 10;
  if (text[i] == 'x' || text[i] == 'X') {
    base = 16;
    ++i;
  }
  const std::size_t first_digit = i;
  uint64_t value = 0;
  for (int d; i < text.size() && (d = digit_value(text[i], base)) >= 0; ++i) {
    // Later digits still count in the length, but the value stays at most 0x10FFFF * 16 + 15 =
    // 0x10FFFFF.
    if (value <= MAX_CODE_POINT) value = value * base + static_cast<uint64_t>(d);
  }
  if (i == first_digit) return {};
  const bool closed = i < text.size() && text[i] == ';';
  return {closed ? i + 1 : i, value, closed};
}
