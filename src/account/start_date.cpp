#include "account/start_date.h"

#include <ctime>

#include "io/local_time.h"

namespace {

bool within(int value, int low, int high) { return value >= low && value <= high; }

}  // namespace

bool valid_start_date(const StartDate& d) {
  return within(d.yy, 2001, 2037) && within(d.md, 1, 12) && within(d.dd, 1, 31) &&
         within(d.hh, 0, 23) && within(d.mm, 0, 60);
}

int32_t start_date_time(const StartDate& d) {
  std::tm broken{};
  broken.tm_sec = 0;
  broken.tm_min = d.mm;
  broken.tm_hour = d.hh;
  broken.tm_mday = d.dd;
  broken.tm_mon = d.md - 1;
  broken.tm_year = d.yy - 1900;
  broken.tm_isdst = -1;  // as the zone has it on that date: the time typed is the time kept
  settle_host_zone();
  // A valid date lies before 2038-01-02 in any time zone: it fits 32 bits.
  return static_cast<int32_t>(std::mktime(&broken));
}
