// Faults of the server's files, as history.cgi meets them through the real
// binary: the visitor gets the error page with its header and a status, and
// the web server's error log (standard error) gets one line that names the
// program, the game and the failed step or file.

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "hand_made_log.h"
#include "history_site.h"

namespace {

constexpr char STRACE[] = "/usr/bin/strace";

class HistoryFaults : public HistorySite {
 protected:
  void SetUp() override {
    HistorySite::SetUp();
    site.write_file("bbsd0001.log", hand_log::start() + hand_log::claim(7, 7, 0, "taro"));
    site.write_file("bbsd0001.log.1", hand_log::start());
  }

  // history.cgi under strace, each call of `syscall` on the file `on`
  // meeting `injection` (strace's inject= text after the call's name).
  std::string faulty_history(const char* syscall, const char* injection, const char* on) const {
    const std::string name = std::string("faulty-history-") + syscall + ".cgi";
    site.write_file(name, "#!/bin/sh\nexec " + std::string(STRACE) + " -qq -o /dev/null -P " + site.path(on) +
                              " -e trace=" + syscall + " -e inject=" + syscall + ":" + injection + " " +
                              HISTORY_CGI_PATH + "\n");
    const std::string path = site.path(name);
    EXPECT_EQ(::chmod(path.c_str(), 0755), 0);
    return path;
  }
};

// A read of the data file that fails, or that gets less than the whole
// game, is a fault of the server: 500 and h_error.html filled with the
// message that the record could not be read, never game.cgi's bare error
// text.
TEST_F(HistoryFaults, AFailedReadOfTheDataFileGetsTheErrorPageAndOneLine) {
  if (::access(STRACE, X_OK) != 0) GTEST_SKIP() << "needs strace";
  struct Case {
    const char* what;
    const char* injection;
    const char* logged;  // after "history.cgi: game 1: "
  };
  const Case faults[] = {
      {"a read error", "error=EIO", "game data read : Input/output error"},
      {"an early end of the file", "retval=0", "game data read"},
  };
  site.write_file("h_error.html", "error {status}: {message} {history} {reload}\n");
  for (const Case& fault : faults) {
    for (const char* query : {"log=1", "log=1&game=0", "log=1&game=1&move=1"}) {
      SCOPED_TRACE(std::string(fault.what) + ", " + query);
      const CgiResult r = site.run(CgiSite::get_env(query), {}, faulty_history("pread64", fault.injection, "data0001.cgi"));
      EXPECT_EQ(r.status, 0);
      std::string status;
      const std::string page = history_body(r, &status);
      EXPECT_EQ(status, "500");
      EXPECT_EQ(page, std::string("error 500: ") + H_LOG_UNREADABLE + " history.cgi?log=1 game.cgi?log=1\n");
      EXPECT_EQ(r.err, std::string("history.cgi: game 1: ") + fault.logged + "\n");
    }
  }
}

// A missing template: the error page with 500 in place of the list or the
// replay, and one line that names the template's file. Without
// h_error.html itself, a bare page of the program's own still carries the
// status and the message. (A template that is no regular file: bad_input_test.)
TEST_F(HistoryFaults, AMissingTemplateGetsAPageAndALineNamingIt) {
  struct Case {
    const char* file;
    const char* query;
    const char* status;
    const char* message;
  };
  const Case cases[] = {
      {"h_list.html", "log=1", "500", H_PAGE_UNAVAILABLE},
      {"h_replay.html", "log=1&game=0", "500", H_PAGE_UNAVAILABLE},
      {"h_replay.html", "log=1&game=1&move=1", "500", H_PAGE_UNAVAILABLE},
      {"h_error.html", "log=1&game=5", "404", H_NO_ARCHIVE},
      {"h_error.html", "log=3", "404", H_NO_GAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ", " + c.query);
    const std::string kept = site.read_file(c.file);
    site.remove(c.file);
    const CgiResult r = history(c.query);
    site.write_file(c.file, kept);
    EXPECT_EQ(r.status, 0);
    std::string status;
    const std::string page = history_body(r, &status);
    EXPECT_EQ(status, c.status);
    EXPECT_NE(page.find(c.message), std::string::npos) << page;
    EXPECT_NE(page.find("<html lang=\"ja\">"), std::string::npos);
    EXPECT_EQ(page.find("Error : "), std::string::npos);
    const std::string game = std::string(c.query).substr(4, 1);
    EXPECT_EQ(r.err, "history.cgi: game " + game + ": " + c.file + " : No such file or directory\n");
  }
  // With the templates back, the pages answer.
  std::string status;
  history_body(history("log=1"), &status);
  EXPECT_EQ(status, "200");
}

}  // namespace
