#include "page/html_escape.h"

namespace {

std::string escape_markup(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': s += "&amp;"; break;
      case '<': s += "&lt;"; break;
      case '>': s += "&gt;"; break;
      case '"': s += "&quot;"; break;
      case '\'': s += "&#39;"; break;
      default: s += c;
    }
  }
  return s;
}

}  // namespace

std::string html_txt(std::string_view text) { return escape_markup(text); }
std::string html_attr(std::string_view text) { return escape_markup(text); }
