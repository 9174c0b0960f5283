// Faults of the server, as a site owner meets them through the real binary:
// the visitor's page ends in "Error : ...", the game's files stay as they
// were, and the web server's error log (standard error) gets one line that
// names the program, the game and the failed step.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>

#include "account_site.h"
#include "store/file_lock.h"
#include "support/held_lock.h"

namespace account_test {
namespace {

constexpr char STRACE[] = "/usr/bin/strace";

// The program's lines on standard error (a sanitizer's report is no line
// of ours and makes the comparison fail too).
std::string error_log(const CgiResult& r) { return r.err; }

class ServerFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    site.create();
    site.write_file("o_view.html", "view:{message}\n");
    site.register_player("player", 1, "player@example.jp");
  }

  // game.cgi under strace, each call of `syscall` on the file `on` meeting
  // `injection` (strace's inject= text after the call's name).
  std::string faulty_program(const std::string& syscall, const std::string& injection,
                             const char* on = "data0001.cgi") const {
    const std::string path = site.path("faulty-game.cgi");
    site.write_file("faulty-game.cgi", "#!/bin/sh\nexec " + std::string(STRACE) +
                                           " -qq -o /dev/null -P " + site.path(on) +
                                           " -e trace=" + syscall + " -e inject=" + syscall + ":" +
                                           injection + " " + game_cgi_path() + "\n");
    EXPECT_EQ(::chmod(path.c_str(), 0755), 0);
    return path;
  }

  AccountSite site;
};

// A read of the data file that fails, or that comes back with less than
// the whole game, ends the request before anything is saved: no empty game
// is written over the real one, and the log is not archived.
TEST_F(ServerFaults, AFailedReadOfTheGameEndsTheRequestAndChangesNoFile) {
  if (::access(STRACE, X_OK) != 0) GTEST_SKIP() << "needs strace";
  struct Case {
    const char* what;
    const char* injection;
    const char* error;  // after "Error : "
  };
  const Case faults[] = {
      {"a read error", "error=EIO:when=1", "game data read : Input/output error"},
      {"an early end of the file", "retval=0", "game data read"},
  };
  struct Request {
    const char* what;
    CgiEnv env;
    std::string body;
  };
  const std::string registration = form_body(AccountSite::registration("second", 2));
  const Request requests[] = {
      {"a view", CgiSite::get_env("log=1"), ""},
      {"a registration", CgiSite::post_env(registration), registration},
  };
  for (const Case& fault : faults) {
    for (const Request& request : requests) {
      SCOPED_TRACE(std::string(fault.what) + " in " + request.what);
      const std::string data = site.data(), log = site.read_file("bbsd0001.log");
      const CgiResult r = site.run(request.env, request.body, faulty_program("pread64", fault.injection));
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(page_body(r), std::string("Error : ") + fault.error);
      EXPECT_EQ(error_log(r), std::string("game.cgi: game 1: ") + fault.error + "\n");
      EXPECT_TRUE(site.data() == data) << "the data file changed";
      EXPECT_EQ(site.read_file("bbsd0001.log"), log);
      EXPECT_FALSE(site.exists("bbsd0001.log.1"));
    }
  }
  // Without the fault the same requests go through.
  EXPECT_EQ(page_body(site.get("log=1")).rfind("view:", 0), 0u);
  site.register_player("second", 2);
}

// A template or game.conf whose read fails is not taken for what part of
// it came through: a page cut short is not shown as whole, and a key read
// in part scrambles no password (a registration would store it).
TEST_F(ServerFaults, AFailedReadOfATemplateOrOfTheSettingsEndsTheRequest) {
  if (::access(STRACE, X_OK) != 0) GTEST_SKIP() << "needs strace";
  const std::string registration = form_body(AccountSite::registration("second", 2));
  struct Case {
    const char* file;
    CgiEnv env;
    std::string body;
    const char* text;  // after "Error : "
    const char* logged;  // the error log's, which names the template's file
    bool before_any_save;  // a view saves its schedule before it prints
  };
  const Case cases[] = {
      {"o_view.html", CgiSite::get_env("log=1"), "", "game_view : Input/output error",
       "o_view.html : Input/output error", false},
      {"game.conf", CgiSite::post_env(registration), registration, "game.conf", "game.conf", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string data = site.data();
    const CgiResult r = site.run(c.env, c.body, faulty_program("read", "error=EIO", c.file));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(page_body(r), std::string("Error : ") + c.text);
    EXPECT_EQ(error_log(r), std::string("game.cgi: game 1: ") + c.logged + "\n");
    if (c.before_any_save) {
      EXPECT_TRUE(site.data() == data) << "the data file changed";
    }
  }
}

// The start entry of the game that starts at `next_start`, as game.cgi
// writes it under TZ=UTC.
std::string start_entry(int32_t next_start) {
  const time_t t = next_start;
  struct tm tm{};
  gmtime_r(&t, &tm);
  char when[64];
  std::strftime(when, sizeof when, "%Y/%m/%d(%a) %H:%M", &tm);
  const std::string rule(33, '-');
  return rule + "\n" + when + euc(u8" ゲーム開始") + "\n" + rule;
}

// Where the schedule reads the log before it writes it (whether a start
// already began the new log, whether an end is already logged), a read
// that fails ends the view: no second rotation pushes archive 9 out, no
// entry is logged twice, and the data file keeps the step unsaved.
TEST_F(ServerFaults, AFailedReadOfTheLogEndsTheScheduleStepAndMovesNoFile) {
  if (::access(STRACE, X_OK) != 0) GTEST_SKIP() << "needs strace";
  const auto now = static_cast<int32_t>(std::time(nullptr));
  struct Case {
    const char* what;
    int32_t state, start_time, restart_seconds, next_start;
    std::string log;
  };
  const Case cases[] = {
      {"a restart whose log already holds its start entry", 2, now - 7200, 7800, now + 600,
       start_entry(now + 600) + "\n"},
      {"an end whose log already ends with its end entry", 1, now - 7200, 86400, now + 79200,
       euc(u8"\nmove\n\nゲーム終了。\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string image = site.data();
    put_le32(image, layout::STATE, c.state);
    put_le32(image, layout::START_TIME, c.start_time);
    put_le32(image, layout::END_SECONDS, 3600);
    put_le32(image, layout::RESTART_SECONDS, c.restart_seconds);
    put_le32(image, layout::NEXT_START, c.next_start);
    put_le32(image, layout::LAST_UPDATE, now - 3600);
    site.set_data(image);
    site.write_file("bbsd0001.log", c.log);
    for (int n = 1; n <= 9; ++n) site.write_file("bbsd0001.log." + std::to_string(n), "archive " + std::to_string(n) + "\n");
    const CgiResult r = site.run(CgiSite::get_env("log=1"), {}, faulty_program("pread64", "error=EIO", "bbsd0001.log"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(page_body(r), "Error : bbs data read : Input/output error");
    EXPECT_EQ(error_log(r), "game.cgi: game 1: bbs data read : Input/output error\n");
    EXPECT_TRUE(site.data() == image) << "the data file changed";
    EXPECT_EQ(site.read_file("bbsd0001.log"), c.log);
    for (int n = 1; n <= 9; ++n)
      EXPECT_EQ(site.read_file("bbsd0001.log." + std::to_string(n)), "archive " + std::to_string(n) + "\n");
    EXPECT_FALSE(site.exists("bbsd0001_tmp"));
    // Without the fault the view finishes the step, without a second
    // rotation or a second end entry.
    EXPECT_EQ(site.get("log=1").status, 0);
    EXPECT_EQ(site.read_file("bbsd0001.log"), c.log);
    EXPECT_EQ(site.read_file("bbsd0001.log.9"), "archive 9\n");
  }
}

// Each fault that points to the server leaves exactly one line on standard
// error, with the text the page shows after "Error : ", a template named by
// its file; the page stays as it always was.
TEST_F(ServerFaults, EachFaultOfTheServerLeavesOneLineInTheErrorLog) {
  struct Case {
    const char* what;
    void (*arrange)(const AccountSite& site);
    Fields fields;       // posted; a lone "log" field: that game's view
    const char* named;   // the game in the line, when one is known
    const char* text;    // after "Error : "
    const char* logged = nullptr;  // the error log's where not `text`: a template by its file
  };
  const Case cases[] = {
      {"a game never created", [](const AccountSite&) {}, {{"log", "2"}}, "game 2: ",
       "game data open : No such file or directory"},
      {"the game page's template missing", [](const AccountSite& s) { s.remove("o_view.html"); },
       {{"log", "1"}}, "game 1: ", "game_view : No such file or directory",
       "o_view.html : No such file or directory"},
      {"the settings form's template missing", [](const AccountSite& s) { s.remove("o_admin_s.html"); },
       {{"mode", "admin_s"}, {"log", "1"}, {"admin_pass", "adminpass"}}, "game 1: ",
       "admin_s : No such file or directory", "o_admin_s.html : No such file or directory"},
      {"a result page's template missing, no game named",
       [](const AccountSite& s) {
         s.remove("o_error2.html");
         s.remove("data0001.cgi");  // so that the creation gets as far as its checks
       }, with(CREATION, {{"pass2", "otherpass"}}),
       "", "o_error2.html : No such file or directory"},
      {"a registration to a game never created", [](const AccountSite&) {},
       with(AccountSite::registration("third", 3), {{"log", "7"}}), "game 7: ",
       "\xA5\xD5\xA5\xA1\xA5\xA4\xA5\xEB\xA4\xAC\xC9\xD4\xBA\xDF : No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AccountSite fresh;
    fresh.create();
    fresh.write_file("o_view.html", "view:\n");
    c.arrange(fresh);
    const CgiResult r = c.fields.size() == 1 ? fresh.get("log=" + c.fields[0].second) : fresh.request(c.fields);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(page_body(r), std::string("Error : ") + c.text);
    EXPECT_EQ(error_log(r), std::string("game.cgi: ") + c.named + (c.logged ? c.logged : c.text) + "\n");
  }
}

// A request queued behind a holder that never lets go gives up after its
// bounded wait (the test build's), and says so in the error log.
TEST_F(ServerFaults, ALockTimeOutIsReportedInTheErrorLog) {
  const std::string data = site.data();  // before the lock: a close of the file drops it
  HeldLock held(site.path("data0001.cgi"), F_WRLCK);
  ASSERT_TRUE(held.ok());
  const auto begin = std::chrono::steady_clock::now();
  const CgiResult r = site.run(CgiSite::get_env("log=1"), {}, quick_wait_cgi_path());
  const auto waited = std::chrono::steady_clock::now() - begin;
  EXPECT_GE(waited, std::chrono::milliseconds(TEST_LOCK_WAIT_MS));
  EXPECT_LT(waited, std::chrono::milliseconds(LOCK_WAIT_MS)) << "a test build waits less than the served one";
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(page_body(r), "Error : game data open : Resource temporarily unavailable");
  EXPECT_EQ(error_log(r), "game.cgi: game 1: game data open : Resource temporarily unavailable\n");
  held.release();
  EXPECT_TRUE(site.data() == data) << "the data file changed";
}

}  // namespace
}  // namespace account_test
