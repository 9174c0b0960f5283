// Registration through the real binary: the form with its icon choices, the
// checks in their order, and the record that a registration appends.

#include <ctime>
#include <set>
#include <vector>

#include "account_site.h"
#include "support/held_lock.h"

namespace account_test {
namespace {

constexpr char8_t FULL[] =
    u8"申し訳ありません。定員に達したので新規登録の受付を終了しました。<br>"
    u8"次回のゲームへのご参加をお待ちしております。";

std::string icon_button(int icon) {
  char text[160];
  std::snprintf(text, sizeof text,
                "<input type=\"radio\" name=\"icon\" value=\"%d\"><img src=\"gifs/%02d.gif\" "
                "width=\"32\" height=\"32\">\n",
                icon, icon);
  return text;
}

class Registration : public ::testing::Test {
 protected:
  void SetUp() override {
    site.create();
    site.write_file("o_user_s.html", "<form>{log}\n{gazou}{message}{start_time}\n</form>\n");
  }
  std::string form_page() const { return site.page({{"mode", "user_s"}, {"log", "1"}}); }
  void set_header_int(std::size_t offset, int32_t value) const {
    std::string image = site.data();
    put_le32(image, offset, value);
    site.set_data(image);
  }
  AccountSite site;
};

TEST_F(Registration, FormOffersTheFreeIconsFivePerRow) {
  std::string all;
  for (int icon = 1; icon <= 20; ++icon) all += icon_button(icon) + (icon % 5 == 0 ? "<br>\n" : "");
  EXPECT_EQ(form_page(), "<form><input type=\"hidden\" name=\"log\" value=\"1\">\n" + all +
                             "{message}{start_time}\n</form>\n");

  for (int icon = 1; icon <= 3; ++icon) site.register_player(numbered("p", icon), icon);
  std::string free;
  for (int icon = 4; icon <= 20; ++icon)
    free += icon_button(icon) + (icon == 8 || icon == 13 || icon == 18 ? "<br>\n" : "");
  EXPECT_NE(form_page().find(free + "{message}"), std::string::npos) << form_page();
}

TEST_F(Registration, FormRefusals) {
  for (const char* log : {"0", "-1", "1001"})
    EXPECT_EQ(site.page({{"mode", "user_s"}, {"log", log}}),
              error_page(u8"パラメータが不正", std::atoi(log)));

  CgiResult missing = site.request({{"mode", "user_s"}, {"log", "2"}});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(page_body(missing).rfind("Error : game data open", 0), 0u);

  site.remove("o_user_s.html");
  CgiResult no_template = site.request({{"mode", "user_s"}, {"log", "1"}});
  EXPECT_EQ(no_template.status, 1);
  EXPECT_EQ(page_body(no_template).rfind("Error : user_s", 0), 0u);
}

TEST_F(Registration, BothModesShowTheCapacityFirst) {
  site.register_player("one", 1);
  site.register_player("two", 2);
  set_header_int(layout::MAX_PLAYERS, 2);
  const std::string before = site.data();
  EXPECT_EQ(form_page(), error_page(FULL));
  // Even a request whose every entry is malformed.
  EXPECT_EQ(site.page({{"mode", "new_user"}, {"log", "1"}, {"name", "<b>"}}), error_page(FULL));
  EXPECT_EQ(site.data(), before);
}

TEST_F(Registration, AFinishedGameTakesNoPlayers) {
  set_header_int(layout::STATE, 2);
  EXPECT_EQ(form_page(), "o_no_start:\n");
  EXPECT_EQ(site.page(AccountSite::registration("late", 1)), "o_no_start:\n");
}

TEST_F(Registration, ADamagedPlayerLimitNeverOpensMoreThanTwentySlots) {
  set_header_int(layout::MAX_PLAYERS, 20);
  for (int icon = 1; icon <= 20; ++icon) site.register_player(numbered("p", icon), icon);
  set_header_int(layout::MAX_PLAYERS, 50);
  const std::string before = site.data();
  EXPECT_EQ(site.page(AccountSite::registration("p21", 1)), error_page(FULL));
  EXPECT_EQ(form_page(), error_page(FULL));
  EXPECT_EQ(site.data(), before);
}

struct StepCase {
  Fields changes;
  std::u8string message;  // empty: registered
};

TEST_F(Registration, ChecksRunInOrderAndTheFirstFailureIsReported) {
  site.register_player("taken", 1);
  const std::string base = site.data();
  const std::string name32 = euc(u8"あいうえおかきくけこさしすせそた");  // 16 characters
  const StepCase cases[] = {
      {{{"name", "<b>x</b>"}, {"icon", "0"}}, u8"名前にタグは使えません"},
      {{{"name", "ab<c"}}, u8"名前にタグは使えません"},
      {{{"name", ">>>"}, {"icon", "0"}}, u8"名前を入力してください"},
      {{{"name", "<absent>"}}, u8"名前を入力してください"},
      {{{"name", name32}}, u8""},
      {{{"name", name32 + "x"}, {"icon", "0"}}, u8"名前が長すぎます"},
      {{{"name", std::string(33, 'n')}}, u8"名前が長すぎます"},
      {{{"name", std::string(32, 'n') + ">"}}, u8""},
      {{{"name", " x"}, {"icon", "0"}}, u8"名前の最初と最後に空白は使えません"},
      {{{"name", "x&nbsp;"}, {"icon", "0"}}, u8"名前の最初と最後に空白は使えません"},
      {{{"name", "&#x3164;"}, {"icon", "0"}}, u8"名前を入力してください"},
      {{{"name", "x&#x3164;"}}, u8""},
      {{{"icon", "0"}, {"mail", "bad"}}, u8"画像を選択してください"},
      {{{"icon", "<absent>"}}, u8"画像を選択してください"},
      {{{"icon", "21"}}, u8"画像を選択してください"},
      {{{"name", "taken"}, {"icon", "1"}}, u8"同じ名前のユーザーが既に登録されています"},
      {{{"name", "tak>en"}}, u8"同じ名前のユーザーが既に登録されています"},
      {{{"name", "Taken"}, {"icon", "1"}}, u8"よく似た名前のユーザーが既に登録されています"},
      {{{"name", "Administrator"}}, u8"よく似た名前のユーザーが既に登録されています"},
      {{{"name", "tak&#x34F;en"}}, u8"よく似た名前のユーザーが既に登録されています"},
      {{{"name", "takes"}}, u8""},
      {{{"icon", "1"}, {"mail", std::string(49, 'm')}}, u8"その画像は既に使用されています"},
      {{{"mail", std::string(38, 'm') + "@example.jp"}, {"pass1", "x"}},
       u8"メールアドレスが長すぎます"},  // 49 bytes
      {{{"mail", std::string(37, 'm') + "@example.jp"}}, u8""},  // 48 bytes
      {{{"mail", "player@example"}}, u8"メールアドレスが間違っています"},
      {{{"mail", "<absent>"}}, u8""},
      {{{"pass1", "abc"}, {"pass2", "abd"}}, u8"パスワードは４〜１６文字にしてください"},
      {{{"pass1", std::string(17, 'p')}, {"pass2", "x"}}, u8"パスワードは４〜１６文字にしてください"},
      {{{"pass1", "<absent>"}}, u8"パスワードは４〜１６文字にしてください"},
      {{{"pass1", "abcd"}, {"pass2", "abcd"}}, u8""},
      {{{"pass1", std::string(16, 'p')}, {"pass2", std::string(16, 'p')}}, u8""},
      {{{"pass2", "playerpasS"}}, u8"確認用パスワードが一致しません"},
      {{{"pass2", "<absent>"}}, u8"確認用パスワードが一致しません"},
  };
  const Fields valid = AccountSite::registration("newcomer", 2, "new@example.jp");
  for (const StepCase& c : cases) {
    site.set_data(base);
    const std::string what = c.changes.front().first + "=" + c.changes.front().second;
    CgiResult r = site.request(with(valid, c.changes));
    EXPECT_EQ(r.status, 0) << what;
    if (c.message.empty()) {
      EXPECT_EQ(page_body(r), error_page(u8"登録完了しました")) << what;
      EXPECT_EQ(le32(site.data(), layout::PLAYER_COUNT), 2) << what;
    } else {
      EXPECT_EQ(page_body(r), error2_page(c.message)) << what;
      EXPECT_EQ(site.data(), base) << what;
    }
  }
}

// The mover line of a log entry is "name「comment」": a name may hold neither
// bracket in any spelling that arrives, as characters (in whichever encoding
// the form came) or as a character reference read as a browser reads it.
TEST_F(Registration, NamesHoldNoCommentBrackets) {
  site.register_player("p01", 1);
  const std::string base = site.data();
  const std::string open = euc(u8"「"), close = euc(u8"」");
  struct Spelling {
    const char* what;
    std::string name;
    std::u8string message;  // empty: registered
  };
  const std::u8string QUOTE = u8"名前にかぎかっこ「」は使えません";
  const Spelling spellings[] = {
      {"an opening bracket inside", "p01" + open + "x", QUOTE},
      {"an opening bracket first", open + "breaker", QUOTE},
      {"a closing bracket last", "p01" + close, QUOTE},
      {"both", euc(u8"「かぎ」"), QUOTE},
      {"decimal reference", "p01&#12300;x", QUOTE},
      {"hex reference, no semicolon", "p01&#x300dx", QUOTE},
      {"upper-case hex with zeros", "&#X0300C;p01", QUOTE},
      {"ISO-2022-JP", "p01$B!V(Bx", QUOTE},
      // The bytes of 「 across two characters (亜 and 屐) are no bracket.
      {"the bracket's bytes across a character boundary", "°¡Ö¡", u8""},
      {"the half-width brackets", "p01¢x£", u8""},
      {"other brackets", euc(u8"『p01』【x】"), u8""},
      {"a reference to a neighbouring character", "p01&#12302;",
       u8"名前の文字は文字参照でなく、そのまま入力してください"},
  };
  for (const Spelling& c : spellings) {
    SCOPED_TRACE(c.what);
    site.set_data(base);
    CgiResult r = site.request(AccountSite::registration(c.name, 2, "new@example.jp"));
    EXPECT_EQ(r.status, 0);
    if (!c.message.empty()) {
      EXPECT_EQ(page_body(r), error2_page(c.message));
      EXPECT_TRUE(site.data() == base) << "the data file changed";
    } else {
      EXPECT_EQ(page_body(r), error_page(u8"登録完了しました"));
      EXPECT_EQ(le32(site.data(), layout::PLAYER_COUNT), 2);
    }
  }
  // It comes in the order of the name's checks: after the length, before the icon.
  site.set_data(base);
  EXPECT_EQ(page_body(site.request(with(AccountSite::registration("p01" + open, 2), {{"icon", "0"}}))),
            error2_page(QUOTE));
  EXPECT_EQ(page_body(site.request(AccountSite::registration(std::string(31, 'n') + open, 2))),
            error2_page(u8"名前が長すぎます"));
}

TEST_F(Registration, GameNumberChecks) {
  for (const char* log : {"0", "-1", "1001"}) {
    Fields f = with(AccountSite::registration("p", 1), {{"log", log}});
    EXPECT_EQ(site.page(f), error2_page(u8"パラメータが不正です。", std::atoi(log)));
  }
  CgiResult missing = site.request(with(AccountSite::registration("p", 1), {{"log", "1000"}}));
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(page_body(missing).rfind("Error : " + euc(u8"ファイルが不在"), 0), 0u) << missing.out;
}

TEST_F(Registration, AppendsTheRecordInTheNextSlot) {
  site.register_player("first", 7);
  std::string image = site.data();
  put_le32(image, layout::MINE_COUNT, 9);
  site.set_data(image);
  const int64_t before = std::time(nullptr);
  site.register_player("se>co>nd", 12, "second@example.jp", "secret12");
  image = site.data();
  ASSERT_EQ(image.size(), layout::FILE_SIZE);
  EXPECT_EQ(le32(image, layout::PLAYER_COUNT), 2);
  EXPECT_EQ(slot_text(image, 2, layout::NAME, layout::NAME_SIZE), "second");
  EXPECT_EQ(slot_text(image, 2, layout::PASSWORD, layout::PASSWORD_SIZE), scrambled("secret12"));
  EXPECT_EQ(slot_text(image, 2, layout::MAIL, layout::MAIL_SIZE), "second@example.jp");
  EXPECT_EQ(slot_text(image, 2, layout::COMMENT, layout::COMMENT_SIZE), "&nbsp");
  EXPECT_EQ(slot_int(image, 2, layout::ICON), 12);
  EXPECT_EQ(slot_int(image, 2, layout::MINES_LEFT), 9);
  EXPECT_EQ(slot_int(image, 2, layout::SCORE), 0);
  EXPECT_EQ(slot_int(image, 2, layout::MINES_BURIED), 0);
  const int32_t now = slot_int(image, 2, layout::LAST_TURN);
  EXPECT_GE(now, before);
  EXPECT_LE(now, std::time(nullptr));
  EXPECT_EQ(slot_int(image, 2, layout::NEXT_TURN), now);
  EXPECT_EQ(le32(image, layout::LAST_UPDATE), now);
  EXPECT_EQ(slot_text(image, 1, layout::NAME, layout::NAME_SIZE), "first");
  EXPECT_EQ(slot_int(image, 1, layout::MINES_LEFT), 5);
  EXPECT_EQ(slot_text(image, 0, layout::NAME, layout::NAME_SIZE), "Administrator");
}

TEST_F(Registration, TwentyPlayersFillTheTable) {
  set_header_int(layout::MAX_PLAYERS, 20);
  for (int icon = 1; icon <= 20; ++icon) site.register_player(numbered("p", icon), icon);
  const std::string image = site.data();
  EXPECT_EQ(le32(image, layout::PLAYER_COUNT), 20);
  EXPECT_EQ(slot_text(image, 20, layout::NAME, layout::NAME_SIZE), "p20");
  EXPECT_EQ(form_page(), error_page(FULL));
}

// Registrations at the same moment queue behind the game's lock: capacity,
// name and icon are checked on the state that each one saves, so exactly
// max_players (10 here) get in, each in a slot of its own.
TEST_F(Registration, SimultaneousRegistrationsFillTheRosterExactly) {
  std::vector<CgiProcess> runs;
  {
    HeldLock hold(site.path("data0001.cgi"), F_WRLCK);
    ASSERT_TRUE(hold.ok());
    for (int i = 1; i <= 15; ++i) {
      const std::string body = form_body(AccountSite::registration(numbered("p", i), i));
      runs.push_back(site.start(CgiSite::post_env(body), body));
    }
  }
  int registered = 0, refused = 0;
  for (CgiProcess& p : runs) {
    CgiResult r = finish(p);
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string page = page_body(r);
    if (page == error_page(u8"登録完了しました")) ++registered;
    else if (page == error_page(FULL)) ++refused;
    else ADD_FAILURE() << page;
  }
  EXPECT_EQ(registered, 10);
  EXPECT_EQ(refused, 5);
  const std::string image = site.data();
  EXPECT_EQ(le32(image, layout::PLAYER_COUNT), 10);
  std::set<std::string> names;
  std::set<int32_t> icons;
  for (int slot = 1; slot <= 10; ++slot) {
    names.insert(slot_text(image, slot, layout::NAME, layout::NAME_SIZE));
    icons.insert(slot_int(image, slot, layout::ICON));
  }
  EXPECT_EQ(names.size(), 10u);
  EXPECT_EQ(icons.size(), 10u);
  EXPECT_EQ(slot_text(image, 11, layout::NAME, layout::NAME_SIZE), "");
}

}  // namespace
}  // namespace account_test
