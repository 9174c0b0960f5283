#pragma once
// Page output. Everything goes through stdio's buffered stdout, which the
// end of the process flushes.

#include <string_view>

void out(std::string_view text);
void outf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A number as "%lld" prints it, without the cost of a printf.
void out_decimal(long long value);

// "Content-type: text/html" and the empty line that every handler prints first.
void print_cgi_header();

// Outside text for element content and for attribute values: & < > " ' as entities.
void out_html_txt(std::string_view text);
void out_html_attr(std::string_view text);
