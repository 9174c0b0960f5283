// Requests that name no page of the history get a page with a status and a
// Japanese message, never a crash and never another file.

#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "hand_made_log.h"
#include "history_site.h"
#include "store/file_lock.h"
#include "support/held_lock.h"

namespace {

class BadInput : public HistorySite {
 protected:
  void SetUp() override {
    HistorySite::SetUp();
    site.write_file("bbsd0001.log", hand_log::start() + hand_log::claim(7, 7, 0, "taro"));
    site.write_file("bbsd0001.log.1", hand_log::start());
  }
};

struct BadRequest {
  std::string query;
  std::string status;
  std::string message;
};

TEST_F(BadInput, EachGetsAStatusAndAMessage) {
  const std::vector<BadRequest> cases = {
      {"", "400", H_BAD_PARAMETER},
      {"log=abc", "400", H_BAD_PARAMETER},
      {"log=1&page=2", "400", H_BAD_PARAMETER},
      {"log=1&log=1", "400", H_BAD_PARAMETER},
      {"log=+1", "400", H_BAD_PARAMETER},
      {"log=1&move=2", "400", H_BAD_PARAMETER},
      {"log=1&game=-1", "400", H_BAD_PARAMETER},
      {"log=1&game=..%2F..%2Fetc%2Fpasswd", "400", H_BAD_PARAMETER},
      {"log=1&game=0&move=abc", "400", H_BAD_PARAMETER},
      {"log=1&game=0&move=99999999999999999999", "400", H_BAD_PARAMETER},
      {"log=1&game=0&move=", "400", H_BAD_PARAMETER},
      {"log=0", "404", H_NO_GAME},
      {"log=1001", "404", H_NO_GAME},
      {"log=2", "404", H_NO_GAME},
      {"log=2&game=0", "404", H_NO_GAME},
      {"log=1&game=10", "404", H_NO_ARCHIVE},
      {"log=1&game=3", "404", H_NO_ARCHIVE},
      {"log=1&game=0&move=0", "404", H_NO_STEP},
      {"log=1&game=0&move=3", "404", H_NO_STEP},
      {"log=1&game=0&move=999999999", "404", H_NO_STEP},
  };
  for (const BadRequest& c : cases) {
    SCOPED_TRACE(c.query);
    CgiResult r = history(c.query);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::string status;
    const std::string page = history_body(r, &status);
    EXPECT_EQ(status, c.status);
    EXPECT_NE(page.find(c.message), std::string::npos) << page;
    EXPECT_NE(page.find("<html lang=\"ja\">"), std::string::npos);
  }
  // The good neighbours of those answer.
  for (const char* good : {"log=1", "log=1&game=0", "log=1&game=0&move=2", "log=1&game=1", "log=1&game=1&move=1"}) {
    std::string status;
    history_body(history(good), &status);
    EXPECT_EQ(status, "200") << good;
  }
}

TEST_F(BadInput, OnlyGetAndHeadAreTaken) {
  std::string status;
  CgiResult r = site.run(CgiSite::post_env("log=1"), "log=1", HISTORY_CGI_PATH);
  const std::string page = history_body(r, &status);
  EXPECT_EQ(status, "405");
  EXPECT_NE(page.find(H_BAD_METHOD), std::string::npos);
  r = site.run(CgiSite::get_env("log=1", {{"REQUEST_METHOD", "HEAD"}}), {}, HISTORY_CGI_PATH);
  history_body(r, &status);
  EXPECT_EQ(status, "200");
}

// The history writes nothing: the site's files stay as they were, byte for byte.
TEST_F(BadInput, ReadingChangesNoFile) {
  const std::string data = file_bytes(), log = site.read_file("bbsd0001.log");
  for (const char* q : {"log=1", "log=1&game=0", "log=1&game=1&move=1", "log=1&game=5"}) history(q);
  EXPECT_EQ(file_bytes(), data);
  EXPECT_EQ(site.read_file("bbsd0001.log"), log);
  EXPECT_FALSE(site.exists("bbsd_tmp"));
}

}  // namespace

namespace {

// The history reads under shared locks: another reader does not hold it up,
// a writer's lock held past the bounded wait gets a page, not a hang or a
// bare error text.
TEST_F(BadInput, ReadsUnderSharedLocks) {
  {
    HeldLock reader(site.path("data0001.cgi"), F_RDLCK);
    HeldLock log_reader(site.path("bbsd0001.log"), F_RDLCK);
    ASSERT_TRUE(reader.ok() && log_reader.ok());
    std::string status;
    history_body(history("log=1&game=0"), &status);
    EXPECT_EQ(status, "200");
  }
  HeldLock writer(site.path("data0001.cgi"), F_WRLCK);
  ASSERT_TRUE(writer.ok());
  std::string status;
  const auto begin = std::chrono::steady_clock::now();
  const CgiResult timed_out = site.run(CgiSite::get_env("log=1"), {}, HISTORY_QUICK_WAIT_CGI_PATH);
  const auto waited = std::chrono::steady_clock::now() - begin;
  EXPECT_GE(waited, std::chrono::milliseconds(TEST_LOCK_WAIT_MS));
  EXPECT_LT(waited, std::chrono::milliseconds(LOCK_WAIT_MS)) << "a test build waits less than the served one";
  const std::string page = history_body(timed_out, &status);
  EXPECT_EQ(status, "503");
  EXPECT_NE(page.find(H_LOG_UNREADABLE), std::string::npos);
}

// The tests of a time-out run builds that wait TEST_LOCK_WAIT_MS; the
// programs that are served wait far longer for a holder, then answer.
TEST_F(BadInput, TheServedProgramsOutwaitAHolderThatTheTestBuildsGiveUpOn) {
  const std::vector<std::string> programs = {game_cgi_path(), HISTORY_CGI_PATH};
  HeldLock writer(site.path("data0001.cgi"), F_WRLCK);
  ASSERT_TRUE(writer.ok());
  std::vector<CgiProcess> waiting;
  for (const std::string& program : programs)
    waiting.push_back(site.start(CgiSite::get_env("log=1"), {}, program));
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * TEST_LOCK_WAIT_MS));
  for (std::size_t i = 0; i < programs.size(); ++i) {
    int status = 0;
    EXPECT_EQ(waitpid(waiting[i].pid, &status, WNOHANG), 0) << programs[i] << " gave up";
  }
  writer.release();
  const CgiResult game = finish(waiting[0]), list = finish(waiting[1]);
  EXPECT_EQ(page_body(game).rfind("view:\n", 0), 0u) << game.out << game.err;
  std::string status;
  EXPECT_NE(history_body(list, &status).find("id=\"game-1\""), std::string::npos) << list.err;
  EXPECT_EQ(status, "200");
}

// A log of 10 MB: the list reads it through; its replay is refused with a message.
TEST_F(BadInput, TenMegabyteLogIsListedAndItsReplayRefused) {
  std::string log = hand_log::start() + hand_log::claim(7, 7, 0, "taro");
  const std::string mine = hand_log::lay_mine("taro");
  while (log.size() < (10u << 20)) log += mine;
  site.write_file("bbsd0001.log.2", log);
  std::string status;
  std::string page = history_body(history("log=1"), &status);
  EXPECT_EQ(status, "200");
  EXPECT_NE(page.find("id=\"game-2\""), std::string::npos);
  EXPECT_EQ(page.find("check bad"), std::string::npos) << "every entry of it was followed";
  page = history_body(history("log=1&game=2"), &status);
  EXPECT_EQ(status, "413");
  EXPECT_NE(page.find(H_LOG_TOO_LARGE), std::string::npos);
}

}  // namespace
