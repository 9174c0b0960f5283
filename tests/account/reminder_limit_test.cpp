// The ten-minute rule on its own, at its edges and at the ends of the
// stored range (the sanitizer build catches any overflow).

#include <gtest/gtest.h>

#include <climits>

#include "account/reminder_limit.h"

namespace {

TEST(ReminderDue, TenMinutesEitherSideOfTheLastOne) {
  constexpr int64_t NOW = 1'700'000'000;
  struct Case {
    int64_t last_sent;
    bool due;
  };
  const Case cases[] = {
      {0, true},  // never sent
      {NOW, false},
      {NOW - 1, false},
      {NOW - 599, false},
      {NOW - 600, true},
      {NOW - 601, true},
      {NOW + 1, false},  // the clock went back
      {NOW + 599, false},
      {NOW + 600, true},
      {INT32_MAX, true},
      {INT32_MIN, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reminder_due(static_cast<int32_t>(c.last_sent), NOW), c.due) << c.last_sent;
}

TEST(ReminderDue, HoldsAtTheEndsOfTheStoredRange) {
  // A time stored as INT32_MAX (held there past 2038) against clocks around it.
  EXPECT_FALSE(reminder_due(INT32_MAX, int64_t{INT32_MAX}));
  EXPECT_FALSE(reminder_due(INT32_MAX, int64_t{INT32_MAX} + 599));
  EXPECT_TRUE(reminder_due(INT32_MAX, int64_t{INT32_MAX} + 600));
  EXPECT_FALSE(reminder_due(INT32_MIN, int64_t{INT32_MIN} + 599));
  EXPECT_TRUE(reminder_due(INT32_MIN, int64_t{UINT32_MAX} * 4));
}

}  // namespace
