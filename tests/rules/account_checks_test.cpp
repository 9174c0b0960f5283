#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "rules/password.h"
#include "rules/player_lookup.h"
#include "rules/text_checks.h"
#include "store/game_state.h"
#include "store/site_config.h"
#include "support/cgi_runner.h"

namespace {

// password_key() reads game.conf from the working directory once per
// process: load the test key from a site directory before any scrambling.
void load_test_key() {
  static const bool loaded = [] {
    CgiSite site;
    site.write_conf();
    std::string back = std::filesystem::current_path().string();
    EXPECT_EQ(::chdir(site.dir().c_str()), 0);
    const uint8_t* key = password_key();
    EXPECT_EQ(::chdir(back.c_str()), 0);
    EXPECT_EQ(std::memcmp(key, CgiSite::TEST_KEY, 16), 0);
    return true;
  }();
  (void)loaded;
}

std::string scrambled(const std::string& in) {
  load_test_key();
  char out[17];
  std::memset(out, 'Z', sizeof out);
  scramble_password(out, in.c_str());
  return std::string(out, strnlen(out, sizeof out));
}

TEST(StripTags, CleansTextAndReportsTags) {
  struct Case {
    std::string in, out;
    bool tag;
  } cases[] = {
      {"a>b>c", "abc", false},                 // stray '>' dropped silently
      {"x<b>bold</b>y", "xboldy", true},       // complete tags
      {"keep<this is never closed", "keep", true},
      {"", "", false},
      {"\xa4\xa2\xa4\xa4 ok", "\xa4\xa2\xa4\xa4 ok", false},  // EUC-JP passes unchanged
      {">", "", false},
      {"<", "", true},
  };
  for (Case& c : cases) {
    std::string text = c.in;
    EXPECT_EQ(strip_tags(text), c.tag) << c.in;
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST(ValidMail, SyntaxRules) {
  struct Case {
    std::string address;
    bool valid;
  } cases[] = {
      {"a@b.c", true},           // exactly 5 bytes
      {"@@..@", true},           // only the character, length, '@' and '.' rules apply
      {".@", false},             // too short
      {"@.@.", false},           // 4 bytes, although it has both
      {"user@example", false},   // no '.'
      {"user.example", false},   // no '@'
      {"us er@ex.jp", false},    // space
      {"us+er@ex.jp", false},    // '+'
      {"\xa4\xa2@ex.jp", false}, // Japanese character
      {"", false},
      {"First.Last-1_x@Host.Example.JP", true},
  };
  for (const Case& c : cases) EXPECT_EQ(valid_mail(c.address), c.valid) << c.address;
}

TEST(ValidHomePage, OnlyEmptyOrAnAbsoluteWebAddress) {
  struct Case {
    std::string hp;
    bool valid;
  } cases[] = {
      {"", true},
      {"http://example.jp/", true},
      {"https://example.jp/~a/?q=1&r=2#x", true},
      {"HTTPS://EXAMPLE.JP", true},
      {"http://a", true},
      {"http://", false},               // no host
      {"https:///path", false},         // no host
      {"http://?q", false},
      {"javascript:alert(1)", false},
      {"JavaScript://example.jp/%0aalert(1)", false},
      {"data:text/html,<b>", false},
      {"\"><img src=x onerror=alert(1)>", false},
      {"//example.jp/", false},         // relative to the page's scheme
      {"example.jp", false},
      {" http://example.jp/", false},
      {"ftp://example.jp/", false},
      {"http:example.jp", false},
  };
  for (const Case& c : cases) EXPECT_EQ(valid_home_page(c.hp), c.valid) << c.hp;
}

TEST(ScramblePassword, IsItsOwnInverse) {
  for (const std::string pw : {"a", "pass", "0123456789abcdef", "\xa5\xd1\xa5\xb9"}) {
    std::string once = scrambled(pw);
    ASSERT_EQ(once.size(), pw.size());
    EXPECT_NE(once, pw);
    EXPECT_EQ(scrambled(once), pw);
  }
  EXPECT_EQ(scrambled(""), "");
}

TEST(ScramblePassword, XorsWithTheKeyAndStopsAtSixteenBytes) {
  std::string in = "ABCDEFGHIJKLMNOPQRST";  // 20 bytes
  std::string out = scrambled(in);
  ASSERT_EQ(out.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(static_cast<unsigned char>(out[i]), in[i] ^ CgiSite::TEST_KEY[i]) << i;
  }
}

TEST(ScramblePassword, AByteEqualToItsKeyByteEndsTheScrambledText) {
  std::string pw = "abcde";
  pw += static_cast<char>(CgiSite::TEST_KEY[5]);
  pw += "xyz";
  std::string stored = scrambled(pw);
  EXPECT_EQ(stored.size(), 5u);
  // The stored text compares equal for the five-byte prefix and for any
  // password that carries the key byte at the sixth position.
  EXPECT_EQ(scrambled("abcde"), stored);
  EXPECT_EQ(scrambled("abcde" + std::string(1, static_cast<char>(CgiSite::TEST_KEY[5])) + "QQ"),
            stored);
  EXPECT_NE(scrambled("abcdf"), stored);
}

// With the site's keys no byte of ASCII or EUC-JP text meets its key byte,
// so the scrambled text keeps every byte and a prefix never matches.
TEST(ScramblePassword, WithTheSiteKeyEveryTextPasswordMustBeGivenWhole) {
  std::string text_bytes;
  for (int b = 0x01; b <= 0x7f; ++b) text_bytes += static_cast<char>(b);
  for (int b = 0xa1; b <= 0xfe; ++b) text_bytes += static_cast<char>(b);
  text_bytes += "\x8e\x8f";
  for (int pos = 0; pos < 16; ++pos) {
    for (char b : text_bytes) {
      std::string pw(16, 'a');
      pw[pos] = b;
      std::string stored = scrambled(pw);
      ASSERT_EQ(stored.size(), 16u) << "position " << pos << " byte " << int(b & 0xff);
      EXPECT_NE(scrambled(pw.substr(0, pos)), stored);
      EXPECT_NE(scrambled(pw.substr(0, 15)), stored);
    }
  }
}

class PlayerLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_game_state();
    set_field_text(player_table[0].name, "Administrator");
    player_table[0].icon = 7;
  }
  void add(int slot, const char* name, int icon) {
    set_field_text(player_table[slot].name, name);
    player_table[slot].icon = icon;
  }
};

TEST_F(PlayerLookup, NothingIsFoundWithoutPlayers) {
  add(1, "taro", 3);  // beyond player_count 0
  EXPECT_EQ(find_player("taro"), 0);
  EXPECT_EQ(find_player(""), 0);
  EXPECT_EQ(find_icon_owner(3), 0);
  EXPECT_EQ(find_icon_owner(0), 0);
}

TEST_F(PlayerLookup, SearchesRegisteredSlotsOnlyAndReturnsTheLowest) {
  add(1, "taro", 3);
  add(2, "Hanako", 5);
  add(3, "taro", 5);
  add(4, "jiro", 9);  // not registered
  game_header.player_count = 3;
  EXPECT_EQ(find_player("taro"), 1);
  EXPECT_EQ(find_player("Hanako"), 2);
  EXPECT_EQ(find_player("hanako"), 0);         // case matters
  EXPECT_EQ(find_player("tar"), 0);            // whole names only
  EXPECT_EQ(find_player("Administrator"), 0);  // slot 0 is never looked at
  EXPECT_EQ(find_player("jiro"), 0);
  EXPECT_EQ(find_icon_owner(5), 2);
  EXPECT_EQ(find_icon_owner(7), 0);
  EXPECT_EQ(find_icon_owner(9), 0);
}

TEST_F(PlayerLookup, AFullWidthNameIsNotItsHalfWidthForm) {
  add(1, "\xa3\xc1", 1);  // full-width A in EUC-JP
  game_header.player_count = 1;
  EXPECT_EQ(find_player("A"), 0);
  EXPECT_EQ(find_player("\xa3\xc1"), 1);
}

}  // namespace
