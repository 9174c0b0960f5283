// The page buffer: whatever mix of out and outf a page makes, the bytes
// leave in the order of the calls, across the buffer's end and past its size.

#include "page/output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/stdout_capture.h"

namespace {

TEST(Output, BytesLeaveInTheOrderOfTheCallsAcrossTheBuffersEnd) {
  const std::string big(70000, 'B');    // more than the whole buffer
  const std::string filler(65000, 'f');  // leaves a little room
  std::string expected;
  std::string got = printed_by([&] {
    for (int i = 0; i < 3; ++i) {
      out(filler);
      outf("<%d:%s>", i, std::string(900, 'x').c_str());  // does not fit the rest
      out(big);
      outf("%s", big.c_str());
      out_decimal(-i);
      outf("[%05d]", i);
    }
  });
  for (int i = 0; i < 3; ++i) {
    expected += filler + "<" + std::to_string(i) + ":" + std::string(900, 'x') + ">" + big + big +
                (i ? "-" : "") + std::to_string(i) + "[0000" + std::to_string(i) + "]";
  }
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_EQ(got, expected);
}

TEST(Output, WritingThePageKeepsErrno) {
  std::string got = printed_by([] {
    out(std::string(65536 * 2, 'e'));
    errno = ENOSPC;
    out_flush();
    EXPECT_EQ(errno, ENOSPC);
  });
  EXPECT_EQ(got.size(), 65536u * 2);
}

}  // namespace
