// game.conf: the parser, and the password key whose absence ends a request.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "io/operator_line.h"
#include "store/site_config.h"
#include "support/cgi_runner.h"

namespace {

TEST(SiteConfig, ParsesTrimmedNameValueLines) {
  SiteConfig s = parse_site_config(
      "# the site's settings\r\n"
      "\n"
      "   \t\n"
      "  password_key\t=  00112233445566778899aabbccddeeff  \r\n"
      "trusted_forwarder_address=192.0.2.9\n"
      "   # credit_text = commented out\n"
      "credit_url = http://example.org/?a=1&b=2\n"
      "no equals sign here\n"
      "colour = blue\n"
      "credit_text = Made by  us");  // no line end at the end of the file
  EXPECT_EQ(s.password_key_hex, "00112233445566778899aabbccddeeff");
  EXPECT_EQ(s.trusted_forwarder_address, "192.0.2.9");
  EXPECT_EQ(s.credit_url, "http://example.org/?a=1&b=2");  // the value may hold '='
  EXPECT_EQ(s.credit_text, "Made by  us");
}

TEST(SiteConfig, AbsentNamesGiveTheDefaults) {
  SiteConfig s = parse_site_config("# nothing\n#password_key = 00112233445566778899aabbccddeeff\n");
  EXPECT_FALSE(s.password_key_hex.has_value());
  EXPECT_EQ(s.trusted_forwarder_address, "");
  EXPECT_EQ(s.credit_url, DEFAULT_CREDIT_URL);
  EXPECT_EQ(s.credit_text, DEFAULT_CREDIT_TEXT);
  EXPECT_EQ(parse_site_config("trusted_forwarder_address =   \n").trusted_forwarder_address, "");
}

// site_config() reads game.conf once per process, so every case below runs in
// a child process of its own (a death test), in a site directory, with the
// page's standard output sent to the standard error that the test matches.
void in_site_dir(const CgiSite& site) {
  set_operator_program("game.cgi");  // as its main does
  if (::chdir(site.dir().c_str()) != 0) std::_Exit(99);
  ::dup2(2, 1);
}

void print_key() {
  const uint8_t* key = password_key();
  for (int i = 0; i < 16; ++i) std::printf("%02x", key[i]);
  std::fflush(stdout);
  std::_Exit(0);
}

TEST(SiteConfigDeathTest, KeyIsDecodedFrom32HexDigits) {
  CgiSite site;
  site.write_file("game.conf", "password_key =  0123456789ABCDEFfedcba9876543210 \n");
  EXPECT_EXIT({ in_site_dir(site); print_key(); }, ::testing::ExitedWithCode(0),
              "^0123456789abcdeffedcba9876543210$");
}

// The file is read in blocks: a key past the first blocks, and one cut by
// a block's end, are found whole.
TEST(SiteConfigDeathTest, KeyIsFoundAfterBlocksOfComments) {
  for (std::size_t comment_bytes : {std::size_t{10000}, std::size_t{4096 - 20}}) {
    CgiSite site;
    std::string conf;
    while (conf.size() < comment_bytes) conf += "# " + std::string(70, '-') + "\n";
    conf.resize(comment_bytes - 1);
    conf += "\npassword_key = 0123456789abcdef0123456789abcdef\n";
    site.write_file("game.conf", conf);
    EXPECT_EXIT({ in_site_dir(site); print_key(); }, ::testing::ExitedWithCode(0),
                "^0123456789abcdef0123456789abcdef$")
        << comment_bytes;
  }
}

TEST(SiteConfigDeathTest, ADirectoryNamedGameConfHoldsNoKey) {
  CgiSite site;
  ASSERT_EQ(::mkdir((site.dir() + "/game.conf").c_str(), 0755), 0);
  EXPECT_EXIT({ in_site_dir(site); print_key(); }, ::testing::ExitedWithCode(1),
              "^game\\.cgi: game\\.conf : Is a directory\nError : game\\.conf : Is a directory$");
}

TEST(SiteConfigDeathTest, MissingFileEndsTheRequest) {
  CgiSite site;
  EXPECT_EXIT({ in_site_dir(site); print_key(); }, ::testing::ExitedWithCode(1),
              "^game\\.cgi: game\\.conf : No such file or directory\n"
              "Error : game\\.conf : No such file or directory$");
}

TEST(SiteConfigDeathTest, BadKeysEndTheRequest) {
  const char* const confs[] = {
      "credit_text = x\n",                                   // no key
      "password_key =\n",                                    // empty
      "password_key = 0123456789abcdef0123456789abcde\n",    // 31 digits
      "password_key = 0123456789abcdef0123456789abcdef0\n",  // 33 digits
      "password_key = 0123456789abcdef0123456789abcdeg\n",   // not hexadecimal
      "password_key = 0123456789abcdef 123456789abcdef\n",   // a space inside
      "password_key = 0x23456789abcdef0123456789abcdef\n",
  };
  for (const char* conf : confs) {
    CgiSite site;
    site.write_file("game.conf", conf);
    EXPECT_EXIT({ in_site_dir(site); print_key(); }, ::testing::ExitedWithCode(1),
                "^game\\.cgi: game\\.conf\nError : game\\.conf$")
        << conf;
  }
}

}  // namespace
