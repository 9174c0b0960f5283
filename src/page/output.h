#pragma once
// Page output. Everything goes through one buffer of the process's own,
// written to standard output (fd 1) by out_flush and at the process's end
// (exit() or the return from main; not _exit). Nothing else writes to
// standard output, so the order of the page is the order of these calls.

#include <string_view>

void out(std::string_view text);
void outf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes what is buffered; errno is kept.
void out_flush();
// A number as "%lld" prints it, without the cost of a printf.
void out_decimal(long long value);

// "Content-type: text/html" and the empty line that every handler prints first.
void print_cgi_header();

// Outside text for element content and for attribute values: & < > " ' as entities.
void out_html_txt(std::string_view text);
void out_html_attr(std::string_view text);
