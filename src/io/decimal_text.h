#pragma once
// Numbers as printf's "%0*lld" writes them, without printf: its first use
// in a process costs more than the rest of a short request's formatting.

#include <cstddef>
#include <string>

constexpr int DECIMAL_WIDTH_MAX = 21;  // a sign and 20 digits
constexpr std::size_t DECIMAL_TEXT_MAX = DECIMAL_WIDTH_MAX;

// Writes the number, padded with zeros after any sign to `width` (held to
// 1..DECIMAL_WIDTH_MAX) characters, into `to`, which holds
// DECIMAL_TEXT_MAX bytes; returns the length.
std::size_t format_decimal(char* to, long long value, int width = 1);
std::string decimal_text(long long value, int width = 1);
