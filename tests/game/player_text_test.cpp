// Player names and comments from the form to the pages and the log, through
// the real binary: registration, moves, the game page's ranking, the mine
// pages' owner and the log's bytes.

#include <gtest/gtest.h>

#include <string>

#include "move_site.h"

namespace {

class PlayerText : public MoveSite {
 protected:
  void SetUp() override {
    MoveSite::SetUp();
    site.write_file("o_view.html", "{user_gazou}\n");
    save();
  }

  // Registration as the site's own EUC-JP form sends it.
  void register_player(const std::string& name, int icon) {
    const std::string body = "mode=new_user&log=1&name=" + url_encode(name) +
                             "&mail=&pass1=secret1&pass2=secret1&icon=" + std::to_string(icon);
    ASSERT_EQ(page_body(site.post(body)), "error:" + euc("登録完了しました") + "\n");
  }

  std::string ranking() const { return page_body(site.get("log=1")); }

  static std::string ranking_cells(const std::string& name, int score, const std::string& comment) {
    return "<td><font size=\"-1\">" + name + "</font></td><td>" + std::to_string(score) +
           "</td><td><font size=\"-1\">3</font></td><td>0</td><td><font size=\"-1\">" + comment +
           "</font></td></tr>\n";
  }
};

// The browser sends the page's own EUC-JP: a half-width katakana is 0x8E and
// a byte of 0xA1 to 0xDF, which once read as Shift_JIS and came out as
// unrelated kanji (ﾃｽﾄ as 偲漆柴).
TEST_F(PlayerText, HalfWidthKatakanaStayAsTyped) {
  const std::string name = euc(u8"ﾃｽﾄ"), comment = euc(u8"ｶﾞﾝﾊﾞﾙ");
  ASSERT_EQ(name, "\x8e\xc3\x8e\xbd\x8e\xc4");
  register_player(name, 1);
  EXPECT_NE(ranking().find(ranking_cells(name, 0, "&nbsp")), std::string::npos) << ranking();

  const std::string page = play(Move{name, "secret1", 0, "7", "7", comment.c_str()});
  ASSERT_EQ(page.substr(0, page.find('\n')), "o_put.html") << page;
  EXPECT_EQ(std::string(player_table[1].comment), comment);
  EXPECT_NE(ranking().find(ranking_cells(name, 1, comment)), std::string::npos) << ranking();
  const std::string entry = log();
  EXPECT_EQ(entry.substr(entry.find(" x:")),
            " x:07 y:07 " + euc("奪取") + ":00  host : 192.0.2.1\n" + name + euc("「") + comment +
                euc("」") + "\n");
}

}  // namespace
