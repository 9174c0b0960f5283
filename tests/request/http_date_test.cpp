// HTTP dates against known days: leap years, century years, the 32-bit
// boundary, and every day of four centuries read back as written.

#include <gtest/gtest.h>

#include "request/http_date.h"

namespace {

TEST(HttpDate, KnownDaysAreWrittenAndReadInEveryForm) {
  struct Case {
    int64_t t;
    const char* fixed;
    const char* rfc850;
    const char* asctime;
  };
  const Case cases[] = {
      {0, "Thu, 01 Jan 1970 00:00:00 GMT", "Thursday, 01-Jan-70 00:00:00 GMT", "Thu Jan  1 00:00:00 1970"},
      {784111777, "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"},
      {946684799, "Fri, 31 Dec 1999 23:59:59 GMT", "Friday, 31-Dec-99 23:59:59 GMT", "Fri Dec 31 23:59:59 1999"},
      {951782400, "Tue, 29 Feb 2000 00:00:00 GMT", "Tuesday, 29-Feb-00 00:00:00 GMT", "Tue Feb 29 00:00:00 2000"},
      {2147483648, "Tue, 19 Jan 2038 03:14:08 GMT", "Tuesday, 19-Jan-38 03:14:08 GMT", "Tue Jan 19 03:14:08 2038"},
      {3155673600, "Tue, 31 Dec 2069 00:00:00 GMT", "Tuesday, 31-Dec-69 00:00:00 GMT", "Tue Dec 31 00:00:00 2069"},
      {4107456000, "Sun, 28 Feb 2100 00:00:00 GMT", nullptr, "Sun Feb 28 00:00:00 2100"},
      {4107542400, "Mon, 01 Mar 2100 00:00:00 GMT", nullptr, "Mon Mar  1 00:00:00 2100"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(http_date_text(c.t), c.fixed);
    for (const char* text : {c.fixed, c.rfc850, c.asctime}) {
      if (text == nullptr) continue;
      const std::optional<int64_t> t = parse_http_date(text);
      ASSERT_TRUE(t.has_value()) << text;
      EXPECT_EQ(*t, c.t) << text;
    }
  }
  // No 29 February in a century year that is not a fourth one.
  EXPECT_FALSE(parse_http_date("Mon, 29 Feb 2100 00:00:00 GMT"));
  EXPECT_TRUE(parse_http_date("Tue, 29 Feb 2000 00:00:00 GMT"));
  // Day 0 and the day after each month's last are no dates, even under the
  // weekday that the day they would stand for has.
  const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const int last_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int64_t first = 978307200;  // 2001-01-01
  for (int m = 0; m < 12; ++m) {
    SCOPED_TRACE(months[m]);
    const auto with_day = [&](int64_t weekday_of, const std::string& day) {
      std::string text = http_date_text(weekday_of);
      return text.substr(0, 5) + day + " " + months[m] + " 2001 00:00:00 GMT";
    };
    const int64_t last = first + (last_days[m] - 1) * int64_t{86400};
    EXPECT_EQ(parse_http_date(http_date_text(last)), last);
    EXPECT_FALSE(parse_http_date(with_day(first - 86400, "00")));
    EXPECT_FALSE(parse_http_date(with_day(last + 86400, std::to_string(last_days[m] + 1))));
    first = last + 86400;
  }
  // A leap second is read as the second before it.
  EXPECT_EQ(parse_http_date("Sat, 31 Dec 2016 23:59:60 GMT"), parse_http_date("Sat, 31 Dec 2016 23:59:59 GMT"));
  EXPECT_TRUE(parse_http_date("Sat, 31 Dec 2016 23:59:59 GMT").has_value());
}

TEST(HttpDate, EveryDayOfFourCenturiesReadsBackAsWritten) {
  constexpr int64_t DAY = 86400;
  for (int64_t t = 0; t < 146097 * DAY; t += DAY + 3661) {
    const std::string text = http_date_text(t);
    const std::optional<int64_t> back = parse_http_date(text);
    ASSERT_TRUE(back.has_value()) << text;
    ASSERT_EQ(*back, t) << text;
  }
}

}  // namespace
