#pragma once
// The start date of a game as the creation and settings forms give it:
// local year, month 1..12, day, hour and minute.

#include <cstdint>

struct StartDate {
  int yy, md, dd, hh, mm;
};

// 2001..2037, 1..12, 1..31, 0..23 and 0..60, all together.
bool valid_start_date(const StartDate& date);
// The time of a valid date: local time with seconds 0, daylight saving as
// the zone has it on that date (mktime decides); mktime carries over (31
// February is early March, minute 60 the next full hour). In a zone without
// daylight saving this is the same as converting with daylight saving off.
int32_t start_date_time(const StartDate& date);
