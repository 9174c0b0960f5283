#pragma once
// A time as the pages and the log show it, for tests that run the program
// with TZ=UTC.

#include <cstdint>
#include <ctime>
#include <string>

inline std::string utc_text(int64_t t, const char* format = "%Y/%m/%d(%a) %H:%M") {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[64];
  return std::string(buf, std::strftime(buf, sizeof buf, format, &tm));
}
