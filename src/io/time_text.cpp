/*
 * Formats times through local_time and strftime; a time that cannot be converted, or a text over
 * 127 bytes, comes out empty.
 */
#include "io/time_text.h"

#include <ctime>

#include "io/local_time.h"

std::string local_time_text(int64_t t, const char* format) {
  std::tm tm{};
  if (!local_time(t, tm)) return "";
  char buf[128];
  std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

std::string ctime_text(int64_t t) { return local_time_text(t, "%a %b %e %H:%M:%S %Y\n"); }

int64_t now_seconds() { return static_cast<int64_t>(std::time(nullptr)); }
