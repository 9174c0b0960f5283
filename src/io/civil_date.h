#pragma once
// Days since 1970-01-01 and the Gregorian dates they fall on, in either
// direction, for any day a 64-bit count can name: the one calendar that the
// local time and HTTP's dates both stand on.

#include <cstdint>

struct CivilDate {
  int64_t year;
  int month;  // 1..12
  int day;    // 1..31
};

// a / b rounded towards minus infinity (b > 0).
int64_t floor_div(int64_t a, int64_t b);

CivilDate civil_from_days(int64_t days);
int64_t days_from_civil(const CivilDate& date);
bool is_leap_year(int64_t year);
int days_in_month(int64_t year, int month);
// 0 for Sunday; 1970-01-01 was a Thursday.
int weekday_of_days(int64_t days);
