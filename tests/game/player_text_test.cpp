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

// A browser sends a character that EUC-JP lacks (😀) as "&#128512;". The
// ranking and the log print names as stored, so they show the character; the
// mine pages' owner shows it too, and escapes everything else as before.
TEST_F(PlayerText, TheMinePagesShowTheOwnerAsTheRankingAndTheLogDo) {
  const struct {
    std::string name;
    bool registered;    // through the form; otherwise written into the file
    std::string owner;  // as the mine pages print it
  } cases[] = {
      {euc("ゆき") + "&#128512;", true, euc("ゆき") + "&#128512;"},
      {"&#x1F600;&#128513;", true, "&#x1F600;&#128513;"},
      {"a&amp;b&hearts;", false, "a&amp;b&hearts;"},
      {"R&D \"1\" '2'", true, "R&amp;D &quot;1&quot; &#39;2&#39;"},
      {"x&#0;&#xD800;", true, "x&amp;#0;&amp;#xD800;"},
      // Hand-edited files: registration refuses '<' and references to
      // characters that EUC-JP holds, controls among them.
      {"<b>&lt;", false, "&lt;b&gt;&lt;"},
      {"x&#7;&#12", false, "x&amp;#7;&amp;#12"},
  };
  for (const auto& c : cases) {
    new_game();
    site.remove("bbsd0001.log");
    const int bob = add_player("bob");
    int owner = 0;
    if (c.registered) {
      save();
      register_player(c.name, 5);
      load();
      owner = 2;
      ASSERT_EQ(std::string(player_table[owner].name), c.name);
    } else {
      owner = add_player(c.name);
    }
    cell(4, 4) = cell(10, 10) = static_cast<int8_t>(-owner);
    cell(5, 5) = cell(11, 11) = static_cast<int8_t>(bob);
    save();

    std::string page = play(Move{"bob", "secret1", 0, "5", "5", "boom"});
    EXPECT_EQ(page.substr(0, page.find('\n')), "o_expl.html") << c.name;
    EXPECT_NE(page.find(" owner=" + c.owner + " reload="), std::string::npos) << c.name << "\n" << page;
    page = play(Move{"bob", "secret1", 1, "11", "11", "again"});
    EXPECT_EQ(page.substr(0, page.find('\n')), "o_mine_expl.html") << c.name;
    EXPECT_NE(page.find(" owner=" + c.owner + " reload="), std::string::npos) << c.name << "\n" << page;

    // The ranking and the log print the name as it is stored.
    EXPECT_NE(ranking().find("<td><font size=\"-1\">" + c.name + "</font></td>"), std::string::npos)
        << c.name;
    EXPECT_NE(log().find(" x:05 y:05 " + c.name + euc("の地雷を踏む")), std::string::npos) << log();
  }
}

}  // namespace
