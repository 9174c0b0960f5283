#include <gtest/gtest.h>

#include "support/cgi_runner.h"

namespace {

const std::string HEAD =
    "Content-type: text/html\n\n<html>\n<head>\n<title></title>\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">\n"
    "</head>\n<body bgcolor=\"#FFFFFF\" text=\"#000000\">\n";
const std::string TAIL = "</body>\n</html>\n";

TEST(Dispatch, UnknownModeGivesTheFormDumpInRequestOrder) {
  CgiSite site;
  CgiResult r = site.get("mode=Game&x=1");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, HEAD + "<p>=== FORM VARIABLES ===<p>[mode] = [Game]<BR>\n[x] = [1]<BR>\n" + TAIL);
}

}  // namespace
