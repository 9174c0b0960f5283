// Numbers stand in file names, log entries and pages exactly as printf's
// "%0*lld" wrote them before: the same text for every width and value.

#include "io/decimal_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

namespace {

TEST(DecimalText, EqualsPrintfZeroPaddedWidth) {
  const long long values[] = {
      0,   1,    -1,    -2,     7,       9,       10,       99,        100,       -9,           -10,
      999, 1000, 12345, -12345, INT_MIN, INT_MAX, UINT_MAX, LLONG_MIN, LLONG_MAX, LLONG_MIN + 1};
  for (long long v : values) {
    for (int width : {1, 2, 4, 20, 21}) {
      char expected[64];
      std::snprintf(expected, sizeof expected, "%0*lld", width, v);
      EXPECT_EQ(decimal_text(v, width), expected) << v << " width " << width;
    }
  }
}

TEST(DecimalText, HoldsTheWidthToWhatItsBufferTakes) {
  EXPECT_EQ(decimal_text(5, 0), "5");
  EXPECT_EQ(decimal_text(5, -3), "5");
  EXPECT_EQ(decimal_text(5, 1000), std::string(20, '0') + "5");
  EXPECT_EQ(decimal_text(-5, 1000), "-" + std::string(19, '0') + "5");
}

}  // namespace
