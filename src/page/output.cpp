#include "page/output.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>

#include "page/html_escape.h"

void out(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void outf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
}

void out_decimal(long long value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void print_cgi_header() { out("Content-type: text/html\n\n"); }

void out_html_txt(std::string_view text) { out(html_txt(text)); }
void out_html_attr(std::string_view text) { out(html_attr(text)); }
