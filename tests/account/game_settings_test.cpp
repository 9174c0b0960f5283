// The settings form and the settings change through the real binary.

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "account_site.h"

namespace account_test {
namespace {

// One line per placeholder, so that a test can read the filled values.
constexpr char SETTINGS_TEMPLATE[] =
    "{log}\nhp={hp}\nmail={mail}\nend_time={end_time}\nturn_time={turn_time}\n"
    "next_time={nextgame}\nmaxplayer={plimit}\nmine={mine}\nmine_range={mine_range}\n"
    "mine_bonus={mine_bonus}\nyy={yy}\nmd={md}\ndd={dd}\nhh={hh}\nmm={mm}\n"
    "{pass} {message} {HP} { yy}\n";

// The value that a browser sends back for an attribute text.
std::string html_unescape(std::string s) {
  // The ampersand entity comes last, so that text escaped once is unescaped once: "&amp;lt;" holds
  // no "&lt;" when that entity is looked up, and ends as "&lt;" rather than as "<".
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  // Each search starts again at the front of the string. It ends because a replacement is shorter
  // than its entity and leaves one entity fewer of that kind.
  for (const auto& [entity, c] : entities)
    for (std::size_t at; (at = s.find(entity)) != std::string::npos;) s.replace(at, std::strlen(entity), c);
  return s;
}

// The filled settings form's fields, as the browser sends them back.
Fields filled_settings_form(const AccountSite& site, const CgiEnv& env = {}) {
  // These three don't come from the name=value lines of the filled template: the mode differs from
  // the one that shows the form, and the password has to be given again.
  Fields fields = {{"mode", "edit"}, {"log", "1"}, {"pass", "adminpass"}};
  // The form is fetched under the caller's environment, so a TZ in env decides the local time in
  // which the start is shown.
  std::string page =
      page_body(site.request({{"mode", "admin_s"}, {"log", "1"}, {"admin_pass", "adminpass"}}, env));
  // The first line is the {log} input, which has '=' signs of its own and would be taken for a
  // field, so reading starts after its line feed.
  std::size_t line_start = page.find('\n') + 1;
  for (std::size_t end; (end = page.find('\n', line_start)) != std::string::npos; line_start = end + 1) {
    std::string line = page.substr(line_start, end - line_start);
    // The split is at the first '=', so a value that holds one, such as an address with "?a=1",
    // stays whole.
    std::size_t eq = line.find('=');
    // The template's last line, with the placeholders that stay unfilled, has no '=' and ends the
    // fields.
    if (eq == std::string::npos) break;
    fields.emplace_back(line.substr(0, eq), html_unescape(line.substr(eq + 1)));
  }
  return fields;
}

// Gives each test a site with game 1 and the one-value-per-line template. form() returns the page
// as text, while edit() fetches the form, lays the changes over its fields and sends the result.
// As edit() opens the form with "adminpass", it works only while that is the administrator's
// password.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    site.create({{"mm", "30"}, {"md", "12"}, {"dd", "5"}});  // 2001-12-05 21:30
    site.write_file("o_admin_s.html", SETTINGS_TEMPLATE);
  }
  std::string form(const std::string& pass = "adminpass") const {
    return site.page({{"mode", "admin_s"}, {"log", "1"}, {"admin_pass", pass}});
  }
  Fields filled_form() const { return filled_settings_form(site); }
  CgiResult edit(const Fields& changes) const { return site.request(with(filled_form(), changes)); }
  AccountSite site;
};

TEST_F(Settings, FormShowsThePresentSettings) {
  // The units differ: end_time is in hours, turn_time and next_time in minutes. The stored turn of
  // 90 seconds shows as 1. The last line proves that names the form doesn't fill, and "{ yy}" with
  // its space, come through as they stand.
  EXPECT_EQ(form(),
            "<input type=\"hidden\" name=\"log\" value=\"1\">\nhp=http://example.jp/\n"
            "mail=admin@example.jp\nend_time=48\nturn_time=1\nnext_time=1440\nmaxplayer=10\n"
            "mine=5\nmine_range=2\nmine_bonus=4\nyy=2001\nmd=12\ndd=5\nhh=21\nmm=30\n"
            "{pass} {message} {HP} { yy}\n");
}

TEST_F(Settings, FormEscapesHpAndMailForTheirAttributes) {
  std::string image = site.data();
  // The lengths 17 and 8 count the closing NUL, which ends the new text inside whatever longer
  // text the field held before.
  std::memcpy(&image[layout::HP], "http://x/\"><b>&'", 17);
  std::memcpy(&image[slot_offset(0, layout::MAIL)], "a\"b@c.d", 8);
  site.set_data(image);
  const std::string page = form();
  EXPECT_NE(page.find("hp=http://x/&quot;&gt;&lt;b&gt;&amp;&#39;\n"), std::string::npos) << page;
  EXPECT_NE(page.find("mail=a&quot;b@c.d\n"), std::string::npos) << page;
  // Sent back unchanged, the texts come back whole.
  ASSERT_EQ(page_body(edit({})), error_page(u8"設定変更しました。"));
  EXPECT_EQ(text_at(site.data(), layout::HP, layout::HP_SIZE), "http://x/\"><b>&'");
  EXPECT_EQ(slot_text(site.data(), 0, layout::MAIL, layout::MAIL_SIZE), "a\"b@c.d");
}

TEST_F(Settings, FormRefusals) {
  // 0 and 1001 lie just outside the accepted game numbers, and the refusal page carries the number
  // that was sent.
  for (const char* log : {"0", "-1", "1001"})
    EXPECT_EQ(site.page({{"mode", "admin_s"}, {"log", log}, {"admin_pass", "adminpass"}}),
              error_page(u8"パラメータが不正", std::atoi(log)));
  for (const char* log : {"1", "7"})
    EXPECT_EQ(site.page({{"mode", "admin_s"}, {"log", log}}),
              error2_page(u8"パスワードを入力してください。", std::atoi(log)));
  // The entry differs from the password in the case of its last letter alone.
  EXPECT_EQ(form("adminpasS"), error2_page(u8"管理人のパスワードが違います。"));
  site.remove("o_admin_s.html");
  CgiResult r = site.request({{"mode", "admin_s"}, {"log", "1"}, {"admin_pass", "adminpass"}});
  EXPECT_EQ(r.status, 1);
  // rfind with position 0 can match only at the start, so this tests for a prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(page_body(r).rfind("Error : admin_s", 0), 0u);
}

TEST_F(Settings, AnUnchangedFormKeepsTheSettings) {
  // A player is registered so that the comparison of the whole file also covers an occupied slot.
  site.register_player("player", 3);
  const std::string before = site.data();
  EXPECT_EQ(page_body(edit({})), error_page(u8"設定変更しました。"));
  std::string after = site.data();
  // Only the turn of 1.5 minutes comes back as whole minutes.
  EXPECT_EQ(le32(after, layout::TURN_SECONDS), 60);
  // With the one expected difference put back to 90 seconds, the files can be compared byte for
  // byte, which also catches a change to a field that no test names.
  put_le32(after, layout::TURN_SECONDS, 90);
  EXPECT_EQ(after, before);
}

// In a zone with daylight saving the form shows the start as it was typed,
// and sent back unchanged it keeps it; so in zones without.
TEST(SettingsZones, AnUnchangedFormKeepsTheStartWhereverTheSiteIs) {
  // 993988800 is 12:00 UTC on that day. New York is four hours behind UTC in July, so its noon
  // comes 4 * 3600 seconds later; Tokyo is nine hours ahead, so its noon comes 9 * 3600 seconds
  // earlier.
  const struct {
    const char* zone;
    int32_t expected;  // 2001-07-01 12:00 local, in UTC
  } cases[] = {
      {"America/New_York", 993988800 + 4 * 3600},
      {"UTC", 993988800},
      {"Asia/Tokyo", 993988800 - 9 * 3600},
  };
  for (const auto& c : cases) {
    AccountSite site;
    site.write_file("o_admin_s.html", SETTINGS_TEMPLATE);
    const CgiEnv zone = {{"TZ", c.zone}};
    const Fields date = {{"md", "7"}, {"dd", "1"}, {"hh", "12"}, {"mm", "0"}};
    ASSERT_EQ(site.request(with(CREATION, date), zone).status, 0);
    EXPECT_EQ(le32(site.data(), layout::START_TIME), c.expected) << c.zone;
    // Each round sends back what the previous one stored, so a shift of an hour per save would
    // show at once and grow with the rounds.
    for (int round = 0; round < 3; ++round) {
      const Fields form = filled_settings_form(site, zone);
      // Laying the typed date over the form changes nothing exactly when the form already shows
      // that date.
      EXPECT_EQ(with(form, date), form) << c.zone << " round " << round;
      ASSERT_EQ(page_body(site.request(form, zone)), error_page(u8"設定変更しました。"));
      EXPECT_EQ(le32(site.data(), layout::START_TIME), c.expected) << c.zone << " round " << round;
      EXPECT_EQ(le32(site.data(), layout::NEXT_START), c.expected) << c.zone << " round " << round;
    }
  }
}

// The site's own settings form, filled, read as a browser reads its inputs
// and sent back unchanged.
TEST_F(Settings, TheSitesFormComesBackUnchanged) {
  std::string image = site.data();
  // The address holds '=', '&' and quotes, which have to survive both the escaping in the
  // attribute and the reading below. 29 is its 28 bytes and the NUL.
  std::memcpy(&image[layout::HP], "http://example.jp/?a=1&b=\"2\"", 29);
  site.set_data(image);
  // The path is built from this source file's own place, so the test doesn't depend on the working
  // directory.
  const auto site_dir = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "site";
  std::ifstream in(site_dir / "o_admin_s.html", std::ios::binary);
  std::ostringstream tmpl;
  tmpl << in.rdbuf();
  // A file that couldn't be opened leaves the text empty, and the test stops here instead of
  // failing later for a less clear reason.
  ASSERT_FALSE(tmpl.str().empty());
  site.write_file("o_admin_s.html", tmpl.str());

  const std::string page = form();
  Fields fields;
  // Matches inputs whose name stands before their value, both in double quotes. Quotes and '>'
  // inside a value arrive escaped, so they end neither the value nor the tag early.
  const std::regex input("<input [^>]*name=\"([^\"]+)\"[^>]*value=\"([^\"]*)\"");
  for (std::sregex_iterator it(page.begin(), page.end(), input), end; it != end; ++it)
    fields.emplace_back((*it)[1].str(), html_unescape((*it)[2].str()));
  // Guards against a pattern that no longer fits the form and would send back just a few fields.
  ASSERT_GE(fields.size(), 15u);
  EXPECT_EQ(fields.front(), (std::pair<std::string, std::string>("mode", "edit")));
  fields.emplace_back("pass", "adminpass");

  const std::string before = site.data();
  ASSERT_EQ(site.page(fields), error_page(u8"設定変更しました。"));
  std::string after = site.data();
  put_le32(after, layout::TURN_SECONDS, 90);  // 1.5 minutes came back as 1
  EXPECT_EQ(after, before);
}

// The changes are laid over the filled form. The first one also names the case in failure
// messages, so the list must not be empty.
struct EditCase {
  Fields changes;
  std::u8string message;  // empty: stored
};

TEST_F(Settings, EditChecksInOrder) {
  const std::string base = site.data();
  const EditCase cases[] = {
      {{{"pass", "wrong"}, {"turn_time", "0"}}, u8"管理人のパスワードが違います。"},
      {{{"pass", "<absent>"}}, u8"管理人のパスワードが違います。"},
      {{{"new_pass2", "abcd"}}, u8"パスワードは４〜１６文字にしてください。"},
      {{{"new_pass1", "abc"}, {"new_pass2", "abc"}}, u8"パスワードは４〜１６文字にしてください。"},
      {{{"new_pass1", "abcd"}, {"new_pass2", "abce"}}, u8"確認用パスワードが一致してません。"},
      {{{"new_pass1", std::string(16, 'n')}, {"new_pass2", std::string(16, 'n')}}, u8""},
      {{{"hp", "https://" + std::string(57, 'h')}, {"turn_time", "0"}},
       u8"ホームページのアドレスが長すぎます。"},
      {{{"hp", "https://" + std::string(56, 'h')}}, u8""},  // 64 bytes
      {{{"hp", "\"><img src=x onerror=alert(1)>"}, {"turn_time", "0"}},
       u8"ホームページのアドレスは http:// か https:// で始めてください。"},
      {{{"mail", std::string(49, 'm')}, {"turn_time", "0"}}, u8"メールアドレスが長すぎます。"},
      {{{"mail", "not an address"}}, u8""},
      {{{"turn_time", "0.9"}}, u8"ターン時間は1〜10080です。"},
      {{{"turn_time", "10080"}}, u8""},
      {{{"next_time", "1"}}, u8"再びゲームを開始するまでの時間は2〜10080です。"},
      {{{"next_time", "2"}}, u8""},
      {{{"end_time", "1"}}, u8"強制終了時間は2〜10080です。"},
      {{{"end_time", "10080"}}, u8""},
      {{{"maxplayer", "21"}}, u8"最大人数は 20人までです。"},
      {{{"mine", "101"}}, u8"地雷の数は2〜100です。"},
      {{{"mine_range", "9"}}, u8"地雷の爆破範囲は1〜8です。"},
      {{{"mine_bonus", "0"}}, u8"地雷の追加ボーナス点は1〜32です。"},
      {{{"hh", "24"}}, u8"開始時刻を正しく入力してください。"},
      {{{"yy", "<absent>"}}, u8"開始時刻を正しく入力してください。"},
      {{{"mm", "60"}}, u8""},
  };
  // Read once, before the loop, while the password is still "adminpass"; one of the cases stores a
  // new one.
  const Fields filled = filled_form();
  for (const EditCase& c : cases) {
    // Cases that are accepted change the file, so each case starts from the same image; otherwise
    // the new password of 16 letters would make the later cases fail.
    site.set_data(base);
    const std::string what = c.changes.front().first + "=" + c.changes.front().second;
    CgiResult r = site.request(with(filled, c.changes));
    EXPECT_EQ(r.status, 0) << what;
    if (c.message.empty()) {
      EXPECT_EQ(page_body(r), error_page(u8"設定変更しました。")) << what;
    } else {
      EXPECT_EQ(page_body(r), error2_page(c.message)) << what;
      EXPECT_EQ(site.data(), base) << what;
    }
  }
}

TEST_F(Settings, EditStoresTheSettingsAndLeavesTheGameAlone) {
  for (int icon = 1; icon <= 5; ++icon) site.register_player(numbered("p", icon), icon);
  std::string image = site.data();
  put_le32(image, layout::STATE, 1);
  // A nonzero byte on the board, so that a board cleared by the edit would show in the comparison
  // below.
  image[layout::MAP + 17] = 3;
  site.set_data(image);
  const std::string before = site.data();

  // Fractions of a minute are kept when typed: 2.5 minutes become 150 seconds and 3.25 become 195.
  // The limit of 2 players is below the 5 already registered, and is stored all the same.
  ASSERT_EQ(page_body(edit({{"maxplayer", "2"}, {"end_time", "10080"}, {"turn_time", "2.5"},
                            {"next_time", "3.25"}, {"mine", "100"}, {"mine_range", "8"},
                            {"mine_bonus", "32"}, {"yy", "2002"}, {"md", "1"}, {"dd", "2"},
                            {"hh", "3"}, {"mm", "4"}, {"hp", euc(u8"http://例え.jp/")},
                            {"mail", "new@example.jp"}})),
            error_page(u8"設定変更しました。"));
  const std::string after = site.data();
  ASSERT_EQ(after.size(), layout::FILE_SIZE);
  EXPECT_EQ(le32(after, layout::MAX_PLAYERS), 2);
  EXPECT_EQ(le32(after, layout::END_SECONDS), 10080 * 3600);
  EXPECT_EQ(le32(after, layout::TURN_SECONDS), 150);
  EXPECT_EQ(le32(after, layout::RESTART_SECONDS), 195);
  EXPECT_EQ(le32(after, layout::MINE_COUNT), 100);
  EXPECT_EQ(le32(after, layout::MINE_RANGE), 8);
  EXPECT_EQ(le32(after, layout::MINE_BONUS), 32);
  EXPECT_EQ(le32(after, layout::START_TIME), 1009940640);  // 2002-01-02 03:04 UTC
  EXPECT_EQ(le32(after, layout::NEXT_START), 1009940640);
  EXPECT_EQ(text_at(after, layout::HP, layout::HP_SIZE), euc(u8"http://例え.jp/"));
  EXPECT_EQ(slot_text(after, 0, layout::MAIL, layout::MAIL_SIZE), "new@example.jp");
  // No new password was sent, so the old one stays.
  EXPECT_EQ(slot_text(after, 0, layout::PASSWORD, layout::PASSWORD_SIZE), scrambled("adminpass"));
  // Roster, board, state and the times of the game stay.
  EXPECT_EQ(after.substr(layout::MAP, layout::MAP_SIZE), before.substr(layout::MAP, layout::MAP_SIZE));
  // Slot 0, the administrator's record, holds the changed mail address, so the comparison starts
  // at the record after it.
  EXPECT_EQ(after.substr(layout::HEADER_SIZE + layout::RECORD_SIZE),
            before.substr(layout::HEADER_SIZE + layout::RECORD_SIZE));
  for (std::size_t f : {layout::PLAYER_COUNT, layout::STATE, layout::LAST_UPDATE})
    EXPECT_EQ(le32(after, f), le32(before, f)) << f;
  // Registration is closed now that 5 players exceed the new limit.
  EXPECT_EQ(site.page(AccountSite::registration("p6", 6)),
            error_page(u8"申し訳ありません。定員に達したので新規登録の受付を終了しました。<br>"
                       u8"次回のゲームへのご参加をお待ちしております。"));
}

TEST_F(Settings, ANewAdministratorPasswordReplacesTheOld) {
  ASSERT_EQ(page_body(edit({{"new_pass1", "fresh-pass"}, {"new_pass2", "fresh-pass"}})),
            error_page(u8"設定変更しました。"));
  EXPECT_EQ(form("adminpass"), error2_page(u8"管理人のパスワードが違います。"));
  EXPECT_NE(form("fresh-pass").find("hp=http://example.jp/"), std::string::npos);
}

TEST_F(Settings, EditOfAGameWithoutDataFile) {
  // The form is that of game 1, with the number replaced afterwards. The settings form refuses
  // 1001 as a bad parameter, but the edit gets as far as opening the data file.
  CgiResult r = site.request(with(filled_form(), {{"log", "5000"}}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(page_body(r).rfind("Error : game data open", 0), 0u);
  // The failed open must not leave a new file behind.
  EXPECT_FALSE(site.exists("data5000.cgi"));
}

}  // namespace
}  // namespace account_test
