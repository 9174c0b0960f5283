#pragma once
// HTTP's dates (Last-Modified, If-Modified-Since): seconds since 1970 in UTC,
// written as "Sun, 06 Nov 1994 08:49:37 GMT" and read in that form and in
// the two older ones that clients may still send ("Sunday, 06-Nov-94
// 08:49:37 GMT", "Sun Nov  6 08:49:37 1994").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

std::string http_date_text(int64_t seconds);
// None for anything that is not one of the three forms or not a real date.
std::optional<int64_t> parse_http_date(std::string_view text);
