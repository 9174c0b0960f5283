#pragma once
// Times as the pages and the log show them, in the host's local time zone.
// No locale is set, so weekdays and months are English abbreviations.

#include <cstdint>
#include <string>

constexpr const char* DATE_MINUTES = "%Y/%m/%d(%a) %H:%M";
constexpr const char* DATE_SECONDS = "%Y/%m/%d(%a) %H:%M:%S";
constexpr const char* LOG_TIME = "%m/%d %H:%M";

std::string local_time_text(int64_t t, const char* format);
// The ctime() text, with its trailing newline.
std::string ctime_text(int64_t t);
int64_t now_seconds();
