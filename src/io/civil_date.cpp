/*
 * Converts between day counts and Gregorian dates in integer arithmetic, splitting off the era
 * with floor_div in both directions so that the remainder is never negative and days before 1970
 * need no case of their own.
 */
#include "io/civil_date.h"

// Both directions count in eras of 400 years that start on March 1st, so
// that a leap day ends its year.
namespace {

constexpr int64_t DAYS_PER_ERA = 146097;
constexpr int64_t DAYS_0000_03_01_TO_1970 = 719468;

}  // namespace

// Division truncates towards zero, so a negative remainder takes one off: -1 / 7 gives 0, then -1.
int64_t floor_div(int64_t a, int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

CivilDate civil_from_days(int64_t days) {
  const int64_t z = days + DAYS_0000_03_01_TO_1970;
  const int64_t era = floor_div(z, DAYS_PER_ERA);
  const int64_t doe = z - era * DAYS_PER_ERA;
  // Takes out the leap days passed, which leaves years of 365 days. The last term keeps day
  // 146096, the era's closing leap day, in year 399.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Five months from March span 153 days: day 306 gives 1532 / 153 = 10, which is January.
  const int64_t mp = (5 * doy + 2) / 153;  // March is 0
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month,
          static_cast<int>(doy - (153 * mp + 2) / 5 + 1)};
}

int64_t days_from_civil(const CivilDate& date) {
  const int64_t y = date.year - (date.month <= 2 ? 1 : 0);
  const int64_t era = floor_div(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * DAYS_PER_ERA + doe - DAYS_0000_03_01_TO_1970;
}

bool is_leap_year(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int64_t year, int month) {
  static constexpr int DAYS_IN[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : DAYS_IN[month - 1];
}

int weekday_of_days(int64_t days) { return static_cast<int>(days + 4 - floor_div(days + 4, 7) * 7); }
