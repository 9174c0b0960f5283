// Requests that name no page of the history get a page with a status and a
// Japanese message, never a crash and never another file.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hand_made_log.h"
#include "history_site.h"
#include "store/file_lock.h"
#include "support/held_lock.h"
#include "support/planted_file.h"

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

// A body is read to its end before the page (up to 1 MiB), so that the
// web server's write of it never breaks and the 405 goes out whole.
TEST_F(BadInput, ABodyIsReadBeforeTheAnswer) {
  for (const std::size_t size : {std::size_t{5}, std::size_t{200} << 10}) {
    SCOPED_TRACE(size);
    const std::string body(size, 'a');
    std::size_t unread = 0;
    const CgiResult r = site.run_reading_file(CgiSite::post_env(body), body, HISTORY_CGI_PATH, &unread);
    std::string status;
    const std::string page = history_body(r, &status);
    EXPECT_EQ(status, "405");
    EXPECT_NE(page.find(H_BAD_METHOD), std::string::npos);
    EXPECT_EQ(unread, 0u);
  }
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
  const CgiResult r = site.run(CgiSite::get_env("log=1"), {}, HISTORY_QUICK_WAIT_CGI_PATH);
  const auto waited = std::chrono::steady_clock::now() - begin;
  EXPECT_GE(waited, std::chrono::milliseconds(TEST_LOCK_WAIT_MS));
  EXPECT_LT(waited, std::chrono::milliseconds(LOCK_WAIT_MS)) << "a test build waits less than the served one";
  const std::string page = history_body(r, &status);
  EXPECT_EQ(status, "503");
  EXPECT_NE(page.find(H_LOG_UNREADABLE), std::string::npos);
  EXPECT_EQ(r.err, "history.cgi: game 1: game data open : Resource temporarily unavailable\n");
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

namespace {

// Something other than a regular file under the name of the data file, a
// log or a template: the history answers at once with its header, never
// waits on a FIFO, and reads nothing else in the file's place.
class OddFiles : public BadInput {
 protected:
  CgiResult history_briefly(const char* query) const {
    return run_briefly(site, CgiSite::get_env(query), {}, HISTORY_CGI_PATH);
  }
  // The page of `query` with `file` moved away.
  std::string page_without(const char* file, const char* query) const {
    const std::string path = site.path(file);
    std::rename(path.c_str(), (path + ".gone").c_str());
    const std::string page = history(query).out;
    std::rename((path + ".gone").c_str(), path.c_str());
    return page;
  }
};

TEST_F(OddFiles, TheDataFileOrALogGetsTheErrorPageOrIsLeftOut) {
  struct Case {
    const char* file;
    const char* query;
    std::string status;  // "" : the page as without the file
  };
  const auto step = [](const char* file) {
    return std::string(file) == "data0001.cgi" ? "game data open" : "bbs data open";
  };
  const Case cases[] = {
      {"data0001.cgi", "log=1", "500"},          {"data0001.cgi", "log=1&game=0", "500"},
      {"data0001.cgi", "log=1&game=1", "500"},   {"bbsd0001.log", "log=1&game=0", "500"},
      {"bbsd0001.log.1", "log=1&game=1", "500"}, {"bbsd0001.log", "log=1", ""},
      {"bbsd0001.log.1", "log=1", ""},
  };
  for (const OddKind& kind : ODD_KINDS) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + " as " + c.file + ", " + c.query);
      const std::string without = c.status.empty() ? page_without(c.file, c.query) : "";
      PlantedOddFile planted(site, c.file, kind.odd);
      const CgiResult r = history_briefly(c.query);
      EXPECT_EQ(r.status, 0);
      EXPECT_TRUE(planted.untouched());
      std::string status;
      const std::string page = history_body(r, &status);
      if (c.status.empty()) {
        // The same page; its validator may differ, as the files differ.
        EXPECT_EQ(page, without.substr(without.find("\n\n") + 2));
        EXPECT_EQ(status, "200");
        EXPECT_EQ(r.err, "");
        continue;
      }
      EXPECT_EQ(status, c.status);
      EXPECT_EQ(r.err, "history.cgi: game 1: " + std::string(step(c.file)) + " : " + kind.error + "\n");
      EXPECT_NE(page.find(H_LOG_UNREADABLE), std::string::npos) << page;
    }
  }
}

// A template that is no regular file: the error page with its status in
// place of the page (h_error.html's own: a bare page with the status and
// the message), and one line that names the template's file.
TEST_F(OddFiles, ATemplateGetsTheErrorPageAndALineNamingIt) {
  struct Case {
    const char* file;
    const char* query;
    std::string status;
    const char* message;
  };
  const Case cases[] = {
      {"h_list.html", "log=1", "500", H_PAGE_UNAVAILABLE},
      {"h_replay.html", "log=1&game=0", "500", H_PAGE_UNAVAILABLE},
      {"h_replay.html", "log=1&game=1&move=1", "500", H_PAGE_UNAVAILABLE},
      {"h_error.html", "log=1&game=5", "404", H_NO_ARCHIVE},
  };
  for (const OddKind& kind : ODD_KINDS) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + " as " + c.file + ", " + c.query);
      PlantedOddFile planted(site, c.file, kind.odd);
      const CgiResult r = history_briefly(c.query);
      EXPECT_EQ(r.status, 0);
      std::string status;
      const std::string page = history_body(r, &status);
      EXPECT_EQ(status, c.status);
      EXPECT_NE(page.find(c.message), std::string::npos) << page;
      EXPECT_EQ(page.find("Error : "), std::string::npos);
      EXPECT_EQ(r.err, "history.cgi: game 1: " + std::string(c.file) + " : " + kind.error + "\n");
      EXPECT_TRUE(planted.untouched());
    }
  }
}

}  // namespace

namespace {

constexpr char STRACE[] = "/usr/bin/strace";

// Every file either program opens, watched by strace through a day's
// requests: each open of a file of the site or of the zone asks not to
// block, so that nothing in the file's place can hold a request.
TEST_F(OddFiles, EveryFileEitherProgramOpensIsOpenedWithoutBlocking) {
  if (::access(STRACE, X_OK) != 0) GTEST_SKIP() << "needs strace";
  load();
  add_player("taro");
  save();
  const std::string trace = site.path("opens.trace");
  const auto traced = [&](const std::string& program) {
    const std::string script = site.path("traced-" + std::to_string(std::hash<std::string>{}(program)));
    site.write_file(script.substr(site.dir().size() + 1),
                    "#!/bin/sh\nexec " + std::string(STRACE) + " -f -qq -o " + trace +
                        " -e trace=open,openat,creat " + program + "\n");
    EXPECT_EQ(::chmod(script.c_str(), 0755), 0);
    return script;
  };
  const std::string game = traced(game_cgi_path()), history = traced(HISTORY_CGI_PATH);
  const std::string move = body(Move{"taro", "secret1", 0, "7", "7", "hi"});
  const std::string registration = "mode=new_user&log=1&name=jiro&mail=&pass1=secret2&pass2=secret2&icon=2";
  struct Request {
    const std::string* program;
    CgiEnv env;
    std::string body;
  };
  const Request requests[] = {
      {&game, CgiSite::get_env("log=1"), ""},
      {&game, CgiSite::post_env(move), move},
      {&game, CgiSite::post_env(registration), registration},
      {&history, CgiSite::get_env("log=1"), ""},
      {&history, CgiSite::get_env("log=1&game=1"), ""},
      {&history, CgiSite::get_env("log=1&game=5"), ""},
  };
  std::set<std::string> seen;
  for (const Request& r : requests) {
    SCOPED_TRACE(*r.program + " " + r.body);
    const CgiResult result = site.run(r.env, r.body, *r.program);
    EXPECT_EQ(result.out.find("Error : "), std::string::npos) << result.out;
    std::istringstream lines(site.read_file("opens.trace"));
    for (std::string line; std::getline(lines, line);) {
      const std::size_t quote = line.find('"');
      if (quote == std::string::npos) continue;
      const std::string path = line.substr(quote + 1, line.find('"', quote + 1) - quote - 1);
      const bool zone = path.rfind("/usr/share/zoneinfo/", 0) == 0 || path == "/etc/localtime";
      if (path.empty() || (path[0] == '/' && !zone)) continue;  // the program's own, or the sanitizers'
      seen.insert(zone ? "zone" : path);
      EXPECT_NE(line.find("O_NONBLOCK"), std::string::npos) << line;
    }
  }
  for (const char* file : {"data0001.cgi", "bbsd0001.log", "bbsd0001.log.1", "game.conf", "o_view.html",
                           "o_put.html", "o_error.html", "h_list.html", "h_replay.html", "h_error.html", "zone"})
    EXPECT_EQ(seen.count(file), 1u) << file << " was not opened";
}

}  // namespace
