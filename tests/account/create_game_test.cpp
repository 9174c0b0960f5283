// Creating game 1 through the real binary: the checks in their order, the
// new data file's bytes, and what two creations at once or a failed log
// write leave behind.

#include <sys/stat.h>

#include <ctime>
#include <vector>

#include "account_site.h"

namespace account_test {
namespace {

// Success is shown through error_page(), the same template that reports an existing game; a
// refused field is shown through error2_page(). The template name in the page therefore helps to
// tell the outcomes apart.
constexpr char8_t SUCCESS[] =
    u8"ゲームを作成しました。<p>リンク先は 〜（設置先）〜/game.cgi?log=1 です。";

// A file of exactly FILE_SIZE bytes counts as a game even when every byte is 'x'. The request with
// nothing but a mode would fail the password check, so its answer shows that the existing game is
// looked for first.
TEST(CreateGame, ExistingGameIsRefusedWhateverTheFields) {
  AccountSite site;
  const std::string game(layout::FILE_SIZE, 'x');
  site.write_file("data0001.cgi", game);
  for (const Fields& fields : {Fields{{"mode", "create"}}, CREATION}) {
    CgiResult r = site.request(fields);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(page_body(r), error_page(u8"すでにゲームがあります"));
  }
  EXPECT_EQ(site.read_file("data0001.cgi"), game);
}

// What a creation killed before its first save leaves holds no game: the
// next creation makes the game in it.
TEST(CreateGame, AFileThatHoldsNoGameIsTakenOver) {
  // Empty, nearly empty, and one byte short of a game: the last size is the boundary next to the
  // full file that is refused above.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, layout::FILE_SIZE - 1}) {
    AccountSite site;
    site.write_file("data0001.cgi", std::string(size, 'x'));
    // Getting as far as the password message shows that the short file was not taken for a game.
    // The file is still there for the full request that follows.
    EXPECT_EQ(page_body(site.request({{"mode", "create"}})),
              error2_page(u8"パスワードは４〜１６文字にしてください"))
        << size;
    EXPECT_EQ(page_body(site.request(CREATION)), error_page(SUCCESS)) << size;
    const std::string image = site.data();
    ASSERT_EQ(image.size(), layout::FILE_SIZE) << size;
    // Slot 0 is the administrator's. Finding the scrambled password there and a player count of 0
    // shows that the old 'x' bytes were overwritten.
    EXPECT_EQ(slot_text(image, 0, layout::PASSWORD, layout::PASSWORD_SIZE), scrambled("adminpass"));
    EXPECT_EQ(le32(image, layout::PLAYER_COUNT), 0);
    // The file now has its full size, so the same request is refused.
    EXPECT_EQ(page_body(site.request(CREATION)), error_page(u8"すでにゲームがあります"));
  }
}

// The changes are laid over CREATION and must hold at least one entry, since the first names the
// case when it fails.
struct CheckCase {
  Fields changes;
  std::u8string message;  // empty: the game is created
};

// Rows with two faults fix the order. The address of 7 + 58 = 65 bytes is one over the limit and
// is reported before the bad mail; the last row reports the mine count before the year. Lengths
// are counted in bytes: two hiragana are 4 bytes in EUC-JP and pass as a password of the minimum
// length, though they are only two characters.
TEST(CreateGame, ChecksTheFieldsInOrderFirstFailureWins) {
  const CheckCase cases[] = {
      {{{"pass1", "abc"}, {"pass2", "abc"}}, u8"パスワードは４〜１６文字にしてください"},
      {{{"pass1", "abcd"}, {"pass2", "abcd"}}, u8""},
      {{{"pass1", std::string(16, 'p')}, {"pass2", std::string(16, 'p')}}, u8""},
      {{{"pass1", std::string(17, 'p')}, {"pass2", std::string(17, 'p')}},
       u8"パスワードは４〜１６文字にしてください"},
      {{{"pass1", euc(u8"あい")}, {"pass2", euc(u8"あい")}}, u8""},
      {{{"pass1", euc(u8"あいう")}, {"pass2", euc(u8"あいう")}}, u8""},
      {{{"pass1", "<absent>"}}, u8"パスワードは４〜１６文字にしてください"},
      {{{"pass2", "adminpasS"}}, u8"確認用パスワードが一致してません"},
      {{{"hp", "http://" + std::string(57, 'h')}}, u8""},  // 64 bytes
      {{{"hp", "http://" + std::string(58, 'h')}, {"mail", "bad"}},
       u8"ホームページのアドレスが長すぎます"},
      {{{"hp", ""}}, u8""},
      {{{"hp", "javascript:alert(1)"}, {"mail", "bad"}},
       u8"ホームページのアドレスは http:// か https:// で始めてください"},
      {{{"mail", std::string(37, 'm') + "@example.jp"}}, u8""},  // 48 bytes
      {{{"mail", std::string(38, 'm') + "@example.jp"}, {"yy", "2000"}},
       u8"メールアドレスが長すぎます"},  // 49 bytes
      {{{"mail", "admin@example"}}, u8"メールアドレスを正しく入力してください"},
      {{{"mail", "a+b@example.jp"}, {"md", "13"}}, u8"メールアドレスを正しく入力してください"},
      {{{"mail", "<absent>"}}, u8"メールアドレスを正しく入力してください"},
      {{{"turn_time", "0.5"}}, u8"ターン時間は1〜10080です"},
      {{{"turn_time", "1"}}, u8""},
      {{{"turn_time", "10080"}}, u8""},
      {{{"turn_time", "10080.5"}}, u8"ターン時間は1〜10080です"},
      {{{"turn_time", "nan"}}, u8"ターン時間は1〜10080です"},
      {{{"next_time", "0.5"}}, u8"再びゲームを開始するまでの時間は1〜10080です"},
      {{{"next_time", "1"}}, u8""},
      {{{"next_time", "10080.5"}}, u8"再びゲームを開始するまでの時間は1〜10080です"},
      {{{"end_time", "0"}}, u8"強制終了時間は1〜10080です"},
      {{{"end_time", "1"}}, u8""},
      {{{"end_time", "10081"}}, u8"強制終了時間は1〜10080です"},
      {{{"maxplayer", "1"}}, u8"最大人数は 20人までです。"},
      {{{"maxplayer", "21"}}, u8"最大人数は 20人までです。"},
      {{{"maxplayer", "2"}}, u8""},
      {{{"maxplayer", "20"}}, u8""},
      {{{"mine", "1"}}, u8"地雷の数は2〜100です"},
      {{{"mine", "2"}}, u8""},
      {{{"mine", "100"}}, u8""},
      {{{"mine", "101"}}, u8"地雷の数は2〜100です"},
      {{{"mine_range", "0"}}, u8"地雷の爆破範囲は1〜8です"},
      {{{"mine_range", "8"}}, u8""},
      {{{"mine_range", "9"}}, u8"地雷の爆破範囲は1〜8です"},
      {{{"mine_bonus", "0"}}, u8"地雷の追加ボーナス点は1〜32です"},
      {{{"mine_bonus", "32"}}, u8""},
      {{{"mine_bonus", "33"}}, u8"地雷の追加ボーナス点は1〜32です"},
      {{{"yy", "2000"}}, u8"開始時刻を正しく入力してください。"},
      {{{"yy", "2037"}}, u8""},
      {{{"yy", "2038"}}, u8"開始時刻を正しく入力してください。"},
      {{{"md", "0"}}, u8"開始時刻を正しく入力してください。"},
      {{{"md", "12"}}, u8""},
      {{{"md", "13"}}, u8"開始時刻を正しく入力してください。"},
      {{{"dd", "0"}}, u8"開始時刻を正しく入力してください。"},
      {{{"dd", "32"}}, u8"開始時刻を正しく入力してください。"},
      {{{"hh", "24"}}, u8"開始時刻を正しく入力してください。"},
      {{{"mm", "60"}}, u8""},
      {{{"mm", "61"}}, u8"開始時刻を正しく入力してください。"},
      {{{"mm", "-1"}}, u8"開始時刻を正しく入力してください。"},
      {{{"mine", "1"}, {"yy", "2000"}}, u8"地雷の数は2〜100です"},
  };
  for (const CheckCase& c : cases) {
    // A new site for each row, because one accepted creation would make every later row end with
    // the message about an existing game.
    AccountSite site;
    CgiResult r = site.request(with(CREATION, c.changes));
    std::string what = c.changes.front().first + "=" + c.changes.front().second;
    // A refused field is an ordinary page with status 0; status 1 is for failures such as a file
    // that cannot be opened.
    EXPECT_EQ(r.status, 0) << what;
    if (c.message.empty()) {
      EXPECT_EQ(page_body(r), error_page(SUCCESS)) << what;
      EXPECT_TRUE(site.exists("data0001.cgi")) << what;
    } else {
      EXPECT_EQ(page_body(r), error2_page(c.message)) << what;
      // The checks finish before anything is written, so a refusal leaves neither a data file nor
      // a log.
      EXPECT_FALSE(site.exists("data0001.cgi")) << what;
      EXPECT_FALSE(site.exists("bbsd0001.log")) << what;
    }
  }
}

// The form gives the turn and restart times in minutes and the end time in hours, while the file
// holds all three in seconds: 1.5 minutes are stored as 90.
TEST(CreateGame, WritesANewGameFile) {
  AccountSite site;
  site.create({{"turn_time", "1.5"}, {"next_time", "1.999"}, {"end_time", "10080"},
               {"hp", "http://example.jp/~a"}, {"mail", "admin@example.jp"}});
  const std::string image = site.data();
  ASSERT_EQ(image.size(), layout::FILE_SIZE);
  EXPECT_EQ(text_at(image, layout::HP, layout::HP_SIZE), "http://example.jp/~a");
  EXPECT_EQ(le32(image, layout::TURN_SECONDS), 90);
  // 1.999 * 60 is 119.94, and the fraction is cut off; rounding would give 120.
  EXPECT_EQ(le32(image, layout::RESTART_SECONDS), 119);
  // The largest end time accepted, 36288000 seconds, fits easily in the 32-bit field.
  EXPECT_EQ(le32(image, layout::END_SECONDS), 10080 * 3600);
  EXPECT_EQ(le32(image, layout::START_TIME), 986158800);  // 2001-04-01 21:00 UTC
  // The first start is also the next start: the restart interval is not added at creation.
  EXPECT_EQ(le32(image, layout::NEXT_START), 986158800);
  EXPECT_EQ(le32(image, layout::PLAYER_COUNT), 0);
  EXPECT_EQ(le32(image, layout::MAX_PLAYERS), 10);
  EXPECT_EQ(le32(image, layout::MINE_COUNT), 5);
  EXPECT_EQ(le32(image, layout::MINE_RANGE), 2);
  EXPECT_EQ(le32(image, layout::MINE_BONUS), 4);
  EXPECT_EQ(le32(image, layout::STATE), 0);
  // The program takes this time from the clock while it runs, so it can only be compared within a
  // tolerance, here 60 seconds.
  const int64_t last_update = le32(image, layout::LAST_UPDATE);
  EXPECT_NEAR(static_cast<double>(last_update), static_cast<double>(std::time(nullptr)), 60);

  // The name is fixed and does not come from the form, unlike the password and mail beside it.
  EXPECT_EQ(slot_text(image, 0, layout::NAME, layout::NAME_SIZE), "Administrator");
  EXPECT_EQ(slot_text(image, 0, layout::PASSWORD, layout::PASSWORD_SIZE), scrambled("adminpass"));
  EXPECT_EQ(slot_text(image, 0, layout::MAIL, layout::MAIL_SIZE), "admin@example.jp");
  for (std::size_t f : {layout::ICON, layout::SCORE, layout::LAST_TURN, layout::NEXT_TURN,
                        layout::MINES_LEFT, layout::MINES_BURIED})
    EXPECT_EQ(slot_int(image, 0, f), 0) << f;

  int start_cells = 0;
  // Each comparison adds 0 or 1 to the count. Only the number of cells holding 100 is checked, not
  // where they lie.
  for (std::size_t i = 0; i < layout::MAP_SIZE; ++i) start_cells += image[layout::MAP + i] == 100;
  EXPECT_EQ(start_cells, 8);
  // The log opens with the start entry, which names the start.
  EXPECT_NE(site.read_file("bbsd0001.log").find("2001/04/01(Sun) 21:00"), std::string::npos);
}

// A day or minute beyond the end of its month or hour moves the start on instead of being refused.
// 31 February is three days past the 28th in 2001, so 3 March, but two past the 29th in 2004, so 2
// March. The last row carries into 2038, and its 2145916800 is still below the 32-bit maximum of
// 2147483647.
TEST(CreateGame, StartDateCarriesOver) {
  struct DateCase {
    Fields date;
    int32_t expected;
  };
  const DateCase cases[] = {
      {{{"yy", "2001"}, {"md", "2"}, {"dd", "31"}, {"hh", "0"}, {"mm", "0"}}, 983577600},  // 3 March
      {{{"yy", "2004"}, {"md", "2"}, {"dd", "31"}, {"hh", "0"}, {"mm", "0"}}, 1078185600},  // 2 March
      {{{"yy", "2001"}, {"md", "12"}, {"dd", "5"}, {"hh", "21"}, {"mm", "60"}}, 1007589600},  // 22:00
      {{{"yy", "2037"}, {"md", "12"}, {"dd", "31"}, {"hh", "23"}, {"mm", "60"}}, 2145916800},
  };
  for (const DateCase& c : cases) {
    AccountSite site;
    site.create(c.date);
    // The label is the month, taken from the second entry, so each date must list at least two
    // fields with the month second.
    EXPECT_EQ(le32(site.data(), layout::START_TIME), c.expected) << c.date[1].second;
  }
}

// The date is the site's local time as typed, with daylight saving where the
// zone has it on that date; the start entry of the log names the same time.
TEST(CreateGame, StartDateIsTheLocalTimeTyped) {
  // In a POSIX zone string the sign is reversed: "JST-9" is nine hours ahead of UTC, so noon there
  // is 03:00 UTC and nine hours are subtracted. The two New York rows differ by an hour in their
  // offset, so an offset that ignores the date would fail one of them.
  const struct {
    const char* zone;
    const char* md;
    const char* dd;
    int32_t expected;  // the typed 12:00 in UTC
  } cases[] = {
      {"UTC", "7", "1", 993988800},
      {"JST-9", "7", "1", 993988800 - 9 * 3600},
      {"Asia/Tokyo", "7", "1", 993988800 - 9 * 3600},
      {"America/New_York", "7", "1", 993988800 + 4 * 3600},  // EDT, UTC-4
      {"America/New_York", "1", "15", 979560000 + 5 * 3600},  // EST, UTC-5
  };
  for (const auto& c : cases) {
    AccountSite site;
    const Fields date = {{"md", c.md}, {"dd", c.dd}, {"hh", "12"}, {"mm", "0"}};
    // Sent with request() because create() has no parameter for the environment. The year is not
    // among the changes and stays CREATION's 2001.
    ASSERT_EQ(site.request(with(CREATION, date), {{"TZ", c.zone}}).status, 0);
    EXPECT_EQ(le32(site.data(), layout::START_TIME), c.expected) << c.zone << " " << c.md;
    EXPECT_EQ(le32(site.data(), layout::NEXT_START), c.expected) << c.zone << " " << c.md;
    // The log must show the typed noon, not its UTC equivalent. Only the two dates in the table
    // are known here, so a row with another date needs its own text.
    const std::string day = std::string(c.md) == "7" ? "2001/07/01(Sun) 12:00" : "2001/01/15(Mon) 12:00";
    EXPECT_NE(site.read_file("bbsd0001.log").find(day), std::string::npos) << c.zone << " " << c.md;
  }
}

TEST(CreateGame, OfManyCreationsAtOnceOnlyOneCreatesTheGame) {
  // Which process wins depends on timing, so the race is run several times, each on an empty site.
  for (int round = 0; round < 5; ++round) {
    AccountSite site;
    std::vector<CgiProcess> runs;
    // All eight are started before the first is waited for, so that they can overlap.
    for (int i = 0; i < 8; ++i)
      runs.push_back(site.start(CgiSite::post_env(form_body(CREATION)), form_body(CREATION)));
    int created = 0;
    for (CgiProcess& p : runs) {
      CgiResult r = finish(p);
      // The winner is told by its message. A loser either finds the finished game and answers with
      // status 0, or ends with status 1 and an error on opening the data file; both are accepted.
      if (r.out.find(euc(u8"ゲームを作成しました")) != std::string::npos) {
        ++created;
        EXPECT_EQ(r.status, 0);
      } else if (r.status == 0) {
        EXPECT_EQ(page_body(r), error_page(u8"すでにゲームがあります"));
      } else {
        EXPECT_EQ(r.status, 1);
        // rfind() with position 0 tests for a prefix, leaving the rest of the error text open.
        EXPECT_EQ(page_body(r).rfind("Error : game data open", 0), 0u) << r.out;
      }
    }
    EXPECT_EQ(created, 1);
    EXPECT_EQ(site.data().size(), layout::FILE_SIZE);
    // One start entry: the losers wrote nothing to the log.
    const std::string log = site.read_file("bbsd0001.log");
    // The first and the last occurrence being the same means that there is no second entry.
    EXPECT_EQ(log.find(euc(u8"ゲーム開始")), log.rfind(euc(u8"ゲーム開始")));
  }
}

TEST(CreateGame, AFailedLogWriteLeavesNoGameFile) {
  AccountSite site;
  // A log that cannot be opened for appending and cannot be archived away.
  ASSERT_EQ(::mkdir(site.path("bbsd0001.log").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(site.path("bbsd0001_tmp").c_str(), 0755), 0);
  // The file inside matters: a directory can be renamed over an empty directory, but not over one
  // that holds something.
  site.write_file("bbsd0001_tmp/keep", "");
  CgiResult r = site.request(CREATION);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(page_body(r).rfind("Error : bbs data open", 0), 0u) << r.out;
  // A complete data file left behind would block every later creation with the message about an
  // existing game, although this one was reported as failed.
  EXPECT_FALSE(site.exists("data0001.cgi"));

  // Once the log can be written, the game can be created.
  ASSERT_EQ(::rmdir(site.path("bbsd0001.log").c_str()), 0);
  // Only the directory in the log's place is gone; bbsd0001_tmp and its content remain and do not
  // hinder the creation.
  EXPECT_EQ(page_body(site.request(CREATION)), error_page(SUCCESS));
  EXPECT_EQ(site.data().size(), layout::FILE_SIZE);
}

// Without the installation's key nothing can be scrambled: the creation
// ends before it makes a file or writes a log.
TEST(CreateGame, WithoutTheKeyNothingIsCreated) {
  AccountSite site;
  // AccountSite's constructor has already set the site up with the key, so its file is taken away
  // again before the request.
  site.remove("game.conf");
  CgiResult r = site.request(CREATION);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(page_body(r), "Error : game.conf : No such file or directory");
  EXPECT_FALSE(site.exists("data0001.cgi"));
  EXPECT_FALSE(site.exists("bbsd0001.log"));
}

// A server may start the program with standard input closed (a GET has no
// body to read): the first file opened then takes descriptor 0, and the
// creation and a registration work on it as on any other descriptor.
TEST(CreateGame, WorksWithStandardInputClosed) {
  // Indexed by the loop's bool: 0 for standard input open, 1 for closed.
  std::string images[2];
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "standard input closed" : "standard input open");
    AccountSite site;
    const std::string program = site.path("input-closed.cgi");
    // The wrapper closes descriptor 0 in the shell and then replaces the shell with the program,
    // which inherits the closed descriptor. Opening a file yields the lowest free number, hence 0.
    // The other wrapper differs only in leaving out the closing line.
    site.write_file("input-closed.cgi",
                    std::string("#!/bin/sh\n") + (closed ? "exec <&-\n" : "") + "exec " + game_cgi_path() + "\n");
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    // With GET the fields travel in the environment, so the request is complete without standard
    // input.
    CgiResult r = site.run(CgiSite::get_env(form_body(CREATION)), {}, program);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(page_body(r), error_page(SUCCESS));
    r = site.run(CgiSite::get_env(form_body(AccountSite::registration("alice", 3))), {}, program);
    EXPECT_EQ(page_body(r), error_page(u8"登録完了しました"));
    EXPECT_EQ(r.err, "");
    images[closed] = site.data();
    // The size is checked first because put_le32() writes through at(), which throws on an image
    // that is too short.
    ASSERT_EQ(images[closed].size(), layout::FILE_SIZE);
    put_le32(images[closed], layout::LAST_UPDATE, 0);  // the second of each run
    EXPECT_EQ(slot_text(images[closed], 1, layout::NAME, layout::NAME_SIZE), "alice");
  }
  // With the update time cleared, the two files must agree in every byte, so a difference in how
  // descriptor 0 is handled would show anywhere in the game or its slots.
  EXPECT_EQ(images[1], images[0]);
}

}  // namespace
}  // namespace account_test
