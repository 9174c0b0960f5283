#include "io/decimal_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>

std::size_t format_decimal(char* to, long long value, int width) {
  width = std::clamp(width, 1, DECIMAL_WIDTH_MAX);
  // Most numbers of a page are image numbers, coordinates and counts below 100.
  if (value >= 0 && value < 100 && width <= 2) {
    const char ones = static_cast<char>('0' + value % 10);
    if (value < 10 && width == 1) {
      to[0] = ones;
      return 1;
    }
    to[0] = static_cast<char>('0' + value / 10);
    to[1] = ones;
    return 2;
  }
  // The magnitude in unsigned arithmetic: -LLONG_MIN does not fit a long long.
  unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
  char digits[20];
  std::size_t count = static_cast<std::size_t>(
      std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
  std::size_t n = 0;
  if (value < 0) to[n++] = '-';
  while (n + count < static_cast<std::size_t>(width)) to[n++] = '0';
  std::memcpy(to + n, digits, count);
  return n + count;
}

std::string decimal_text(long long value, int width) {
  char text[DECIMAL_TEXT_MAX];
  return std::string(text, format_decimal(text, value, width));
}
