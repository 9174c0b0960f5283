// A data file too short to hold a game, as a creation killed before its
// first save leaves it, through the real binary: every request answers it
// as a missing file and changes nothing, nobody becomes its administrator,
// and a creation takes it over, also while other requests wait on it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "account_site.h"
#include "running_game.h"
#include "support/held_lock.h"

namespace account_test {
namespace {

const Fields EDIT_WITH_EMPTY_PASS =
    with(CREATION, {{"mode", "edit"}, {"log", "1"}, {"pass", ""}, {"new_pass1", "takeover"},
                    {"new_pass2", "takeover"}, {"hp", "http://intruder.example/"}});

struct Request {
  const char* what;
  Fields fields;
};

const Request EVERY_REQUEST_ON_GAME_1[] = {
    {"view", {{"log", "1"}}},
    {"turn", turn("player", "playerpass")},
    {"registration form", {{"mode", "user_s"}, {"log", "1"}}},
    {"registration", AccountSite::registration("newcomer", 2)},
    {"reminder", {{"mode", "rq_pass"}, {"log", "1"}, {"name", "player"}, {"mail", "player@example.jp"}}},
    {"settings form", {{"mode", "admin_s"}, {"log", "1"}, {"admin_pass", "adminpass"}}},
    {"settings change", EDIT_WITH_EMPTY_PASS},
};

TEST(GameFileWithoutGame, EveryRequestAnswersItAsAMissingFileAndChangesNothing) {
  for (const Request& request : EVERY_REQUEST_ON_GAME_1) {
    AccountSite site;
    site.write_file("o_view.html", "view:{message}\n");
    const CgiResult missing = site.request(request.fields);
    ASSERT_EQ(missing.status, 1) << request.what << ": " << missing.out;
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, layout::FILE_SIZE - 1}) {
      const std::string file(size, '\0');
      site.write_file("data0001.cgi", file);
      const CgiResult r = site.request(request.fields);
      EXPECT_EQ(r.out, missing.out) << request.what << ", " << size << " bytes";
      EXPECT_EQ(r.status, missing.status) << request.what << ", " << size << " bytes";
      EXPECT_EQ(site.read_file("data0001.cgi"), file) << request.what << ", " << size << " bytes";
      EXPECT_FALSE(site.exists("bbsd0001.log")) << request.what << ", " << size << " bytes";
    }
  }
}

// The empty file, a view, and then whoever sends the settings form with an
// empty password would own the game.
TEST(GameFileWithoutGame, AnEmptyFileGivesNobodyTheAdministratorAccount) {
  AccountSite site;
  site.write_file("o_view.html", "view:{message}\n");
  site.write_file("o_admin_s.html", "form:hp={hp}\n");
  site.write_file("data0001.cgi", "");
  const std::string no_game = "Error : game data open : No such file or directory";
  EXPECT_EQ(page_body(site.request({{"log", "1"}})), no_game);
  const CgiResult edit = site.request(EDIT_WITH_EMPTY_PASS);
  EXPECT_EQ(page_body(edit), no_game);
  EXPECT_EQ(edit.status, 1);
  EXPECT_EQ(page_body(site.request({{"mode", "admin_s"}, {"log", "1"}, {"admin_pass", "takeover"}})),
            no_game);
  EXPECT_EQ(site.read_file("data0001.cgi"), "");

  // The next creation is not blocked, and its administrator is the creator.
  site.create();
  EXPECT_EQ(site.page({{"mode", "admin_s"}, {"log", "1"}, {"admin_pass", "adminpass"}}),
            "form:hp=http://example.jp/\n");
  EXPECT_EQ(site.page(EDIT_WITH_EMPTY_PASS), error2_page(u8"管理人のパスワードが違います。"));
}

// A stored password that is empty (a slot never set, a damaged file) is no
// password that anybody can give, not even one that scrambles to nothing.
TEST(GameFileWithoutGame, AnEmptyStoredPasswordMatchesNothing) {
  AccountSite site;
  site.create();
  site.register_player("player", 1);
  make_running(site);
  std::string image = site.data();
  for (int slot : {0, 1})
    image.replace(slot_offset(slot, layout::PASSWORD), layout::PASSWORD_SIZE, layout::PASSWORD_SIZE, '\0');
  site.set_data(image);

  EXPECT_EQ(site.page(EDIT_WITH_EMPTY_PASS), error2_page(u8"管理人のパスワードが違います。"));
  // Its first byte is the test key's first byte: scrambled, it is empty.
  const std::string empty_when_scrambled = std::string(1, static_cast<char>(CgiSite::TEST_KEY[0])) + "abc";
  EXPECT_EQ(site.page(with(EDIT_WITH_EMPTY_PASS, {{"pass", empty_when_scrambled}})),
            error2_page(u8"管理人のパスワードが違います。"));
  EXPECT_EQ(site.page(turn("player", empty_when_scrambled)), error2_page(u8"パスワードが違います"));
  EXPECT_EQ(forgetting_wrong_passwords(site.data()), image);
}

// Requests that queue behind a creation's lock on the file it has just made
// test what it holds once they have the lock: they find the new game.
TEST(GameFileWithoutGame, RequestsWaitingForACreationFindItsGame) {
  AccountSite created;
  created.create();
  const std::string game = created.data();

  AccountSite site;
  site.write_file("o_view.html", "view:{message}\n");
  site.write_file("data0001.cgi", "");
  std::vector<CgiProcess> waiting;
  {
    HeldLock creation(site.path("data0001.cgi"), F_WRLCK);
    ASSERT_TRUE(creation.ok());
    for (const Fields& f :
         {with(EDIT_WITH_EMPTY_PASS, {{"pass", "adminpass"}}), AccountSite::registration("newcomer", 2),
          Fields{{"log", "1"}}})
      waiting.push_back(site.start(CgiSite::post_env(form_body(f)), form_body(f)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    site.write_file("data0001.cgi", game);  // the creation's save
  }
  EXPECT_EQ(page_body(finish(waiting[0])), error_page(u8"設定変更しました。"));
  EXPECT_EQ(page_body(finish(waiting[1])), error_page(u8"登録完了しました"));
  EXPECT_EQ(page_body(finish(waiting[2])).rfind("view:", 0), 0u);
  EXPECT_EQ(text_at(site.data(), layout::HP, layout::HP_SIZE), "http://intruder.example/");
}

// The real race: a creation stopped between making the file and locking it
// (strace delays its lock), and a settings change in that moment. The
// change must not be reported done and then overwritten by the creation.
TEST(GameFileWithoutGame, NoChangeIsReportedThatACreationThenOverwrites) {
  const char* strace = "/usr/bin/strace";
  if (::access(strace, X_OK) != 0) GTEST_SKIP() << "needs strace";
  AccountSite site;
  site.write_file("o_admin_s.html", "form:hp={hp}\n");
  site.write_file("creation-delayed",
                  "#!/bin/sh\nexec " + std::string(strace) + " -qq -o /dev/null -P " +
                      site.path("data0001.cgi") +
                      " -e trace=fcntl -e inject=fcntl:delay_enter=1500000:when=1 " + game_cgi_path() + "\n");
  ASSERT_EQ(::chmod(site.path("creation-delayed").c_str(), 0755), 0);
  const std::string body = form_body(CREATION);
  CgiProcess creation = site.start(CgiSite::post_env(body), body, site.path("creation-delayed"));
  for (int i = 0; i < 500 && !site.exists("data0001.cgi"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(site.exists("data0001.cgi"));

  const CgiResult edit = site.request(EDIT_WITH_EMPTY_PASS);
  EXPECT_EQ(page_body(edit), "Error : game data open : No such file or directory");
  EXPECT_EQ(page_body(finish(creation)),
            error_page(u8"ゲームを作成しました。<p>リンク先は 〜（設置先）〜/game.cgi?log=1 です。"));
  EXPECT_EQ(site.page({{"mode", "admin_s"}, {"log", "1"}, {"admin_pass", "adminpass"}}),
            "form:hp=http://example.jp/\n");
}

}  // namespace
}  // namespace account_test
