/*
 * Converts between seconds since 1970 and HTTP date text. parse_http_date picks one of three
 * layouts by where a comma stands, then takes the text apart piece by piece with a Reader. A
 * failed step leaves the Reader failed, so the steps go unchecked and one test at the end covers
 * them all and any leftover text. seconds_of then refuses impossible dates and a weekday that does
 * not fit. http_date_text goes the other way, using the same short name tables.
 */
#include "request/http_date.h"

#include <array>

#include "io/civil_date.h"

namespace {

constexpr std::array<std::string_view, 7> DAYS = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> LONG_DAYS = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> MONTHS = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Right only for 0 to 99: 6 gives "06", while 100 would give a character that is no digit.
void two_digits(std::string& s, int64_t v) {
  s += static_cast<char>('0' + v / 10);
  s += static_cast<char>('0' + v % 10);
}

// A reader over the text: each step takes an exact piece or fails.
struct Reader {
  std::string_view rest;
  bool ok = true;

  void literal(std::string_view s) {
    if (ok && rest.substr(0, s.size()) == s) rest.remove_prefix(s.size());
    else ok = false;
  }
  // Exactly `digits` decimal digits (a leading blank stands for a zero
  // where `blank_ok`).
  int number(std::size_t digits, bool blank_ok = false) {
    // The comma expression clears ok and returns 0; that 0 is only a filler, and callers must test
    // ok before using it.
    if (!ok || rest.size() < digits) return ok = false, 0;
    int v = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      const char c = rest[i];
      // Skipping the blank leaves v at 0, so " 6" reads as 6; a blank in a later place still
      // fails.
      if (c == ' ' && blank_ok && i == 0) continue;
      if (c < '0' || c > '9') return ok = false, 0;
      v = v * 10 + (c - '0');
    }
    rest.remove_prefix(digits);
    return v;
  }
  // "HH:MM:SS", as all three forms write the time of day.
  void clock(int& h, int& m, int& s) {
    // Only digits are checked here: "25:00:00" passes and is refused later by seconds_of.
    h = number(2);
    literal(":");
    m = number(2);
    literal(":");
    s = number(2);
  }
  // Returns the index of the first name that the text begins with. This needs tables in which no
  // name is the beginning of another.
  template <std::size_t N>
  int name(const std::array<std::string_view, N>& names) {
    for (std::size_t i = 0; ok && i < N; ++i)
      if (rest.substr(0, names[i].size()) == names[i]) {
        rest.remove_prefix(names[i].size());
        return static_cast<int>(i);
      }
    ok = false;
    return 0;
  }
};

std::optional<int64_t> seconds_of(int64_t year, int month, int day, int h, int m, int s, int weekday) {
  // The month is tested first, so days_in_month is asked only about months 1 to 12.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return std::nullopt;
  if (h > 23 || m > 59 || s > 60) return std::nullopt;  // 60: a leap second
  const int64_t days = days_from_civil({year, month, day});
  // Both day tables start at Sunday, and weekday_of_days must count the same way. "Mon, 06 Nov
  // 1994" is refused because that day was a Sunday.
  if (weekday_of_days(days) != weekday) return std::nullopt;
  // Second 60 counts as 59, so 08:49:60 gives the same value as 08:49:59 and does not run into the
  // next minute.
  return days * 86400 + h * 3600 + m * 60 + (s == 60 ? 59 : s);
}

}  // namespace

std::string http_date_text(int64_t seconds) {
  // Rounding down keeps the time of day from going negative before 1970: -1 gives day -1 and rest
  // 86399, which prints as 23:59:59.
  const int64_t days = floor_div(seconds, 86400);
  const int64_t rest = seconds - days * 86400;
  const CivilDate date = civil_from_days(days);
  std::string s(DAYS[static_cast<std::size_t>(weekday_of_days(days))]);
  s += ", ";
  two_digits(s, date.day);
  s += ' ';
  s += MONTHS[static_cast<std::size_t>(date.month - 1)];
  s += ' ';
  s += std::to_string(date.year);
  s += ' ';
  two_digits(s, rest / 3600);
  s += ':';
  two_digits(s, rest / 60 % 60);
  s += ':';
  two_digits(s, rest % 60);
  s += " GMT";
  return s;
}

std::optional<int64_t> parse_http_date(std::string_view text) {
  Reader r{text};
  if (text.size() > 3 && text[3] == ',') {  // Sun, 06 Nov 1994 08:49:37 GMT
    const int wd = r.name(DAYS);
    r.literal(", ");
    const int d = r.number(2);
    r.literal(" ");
    const int mo = r.name(MONTHS) + 1;
    r.literal(" ");
    const int y = r.number(4);
    r.literal(" ");
    int h = 0, mi = 0, s = 0;
    r.clock(h, mi, s);
    r.literal(" GMT");
    if (!r.ok || !r.rest.empty()) return std::nullopt;
    return seconds_of(y, mo, d, h, mi, s, wd);
  }
  if (text.find(',') != std::string_view::npos) {  // Sunday, 06-Nov-94 08:49:37 GMT
    const int wd = r.name(LONG_DAYS);
    r.literal(", ");
    const int d = r.number(2);
    r.literal("-");
    const int mo = r.name(MONTHS) + 1;
    r.literal("-");
    const int yy = r.number(2);
    r.literal(" ");
    int h = 0, mi = 0, s = 0;
    r.clock(h, mi, s);
    r.literal(" GMT");
    if (!r.ok || !r.rest.empty()) return std::nullopt;
    // A two-digit year: 70-99 as 1970-1999, 00-69 as 2000-2069.
    return seconds_of(yy < 70 ? 2000 + yy : 1900 + yy, mo, d, h, mi, s, wd);
  }
  // Sun Nov  6 08:49:37 1994
  const int wd = r.name(DAYS);
  r.literal(" ");
  const int mo = r.name(MONTHS) + 1;
  r.literal(" ");
  const int d = r.number(2, true);
  r.literal(" ");
  int h = 0, mi = 0, s = 0;
  r.clock(h, mi, s);
  r.literal(" ");
  const int y = r.number(4);
  if (!r.ok || !r.rest.empty()) return std::nullopt;
  return seconds_of(y, mo, d, h, mi, s, wd);
}
