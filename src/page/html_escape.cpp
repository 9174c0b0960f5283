#include "page/html_escape.h"

#include <cstddef>
#include <cstdint>

namespace {

void append_escaped(std::string& s, char c) {
  switch (c) {
    case '&': s += "&amp;"; break;
    case '<': s += "&lt;"; break;
    case '>': s += "&gt;"; break;
    case '"': s += "&quot;"; break;
    case '\'': s += "&#39;"; break;
    default: s += c;
  }
}

std::string escape_markup(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text) append_escaped(s, c);
  return s;
}

constexpr uint32_t MAX_CODE_POINT = 0x10FFFF;

int digit_value(char c, uint32_t base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool shown_as_character(uint32_t cp) {
  const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
  const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
  return !control && !surrogate && cp <= MAX_CODE_POINT;
}

}  // namespace

KeptReference kept_reference(std::string_view text) {
  if (text.size() < 4 || text[0] != '&' || text[1] != '#') return {};
  std::size_t i = 2;
  uint32_t base = 10;
  if (text[i] == 'x' || text[i] == 'X') {
    base = 16;
    ++i;
  }
  const std::size_t first_digit = i;
  uint32_t value = 0;
  for (int d; i < text.size() && (d = digit_value(text[i], base)) >= 0; ++i) {
    // Past the largest code point the value stops growing: no number of
    // digits overflows it, and it is refused below.
    if (value <= MAX_CODE_POINT) value = value * base + static_cast<uint32_t>(d);
  }
  if (i == first_digit || i == text.size() || text[i] != ';') return {};
  if (!shown_as_character(value)) return {};
  return {i + 1, value};
}

std::string html_txt(std::string_view text) { return escape_markup(text); }
std::string html_attr(std::string_view text) { return escape_markup(text); }

std::string html_player_text(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (std::size_t n = kept_reference(text.substr(i)).length; n > 0) {
      s.append(text.substr(i, n));
      i += n;
    } else {
      append_escaped(s, text[i++]);
    }
  }
  return s;
}
