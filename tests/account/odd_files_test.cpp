// Something other than a regular file under the name of one of the game's
// files (a FIFO, a directory): game.cgi answers at once, with its header
// and its error text where it needs the file, and leaves the thing there
// and the game's other files as they were.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "account_site.h"
#include "running_game.h"
#include "support/planted_file.h"

namespace account_test {
namespace {

namespace fs = std::filesystem;

class OddFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    site.create();
    site.register_player("player", 1, "player@example.jp");
    make_running(site);
    site.write_file("o_view.html", "view:{message}|{bbs}\n");
    site.write_file("o_user_s.html", "user_s:{log}\n");
  }
  AccountSite site;
};

struct Request {
  const char* what;
  CgiEnv env;
  std::string body;
};

Request get(const char* what, const char* query) { return {what, CgiSite::get_env(query), ""}; }
Request post(const char* what, const Fields& fields) {
  const std::string body = form_body(fields);
  return {what, CgiSite::post_env(body), body};
}

// Where the request needs the file, it ends with the step's fatal error.
TEST_F(OddFiles, AFileTheRequestNeedsEndsItWithTheErrorAtOnce) {
  struct Case {
    const char* file;
    Request request;
    const char* step;  // the fatal error's text before the system's
    const char* logged = nullptr;  // the error log's, where it names the file instead
  };
  const Case cases[] = {
      {"data0001.cgi", get("the game page", "log=1"), "game data open"},
      {"data0001.cgi", get("the registration form", "mode=user_s&log=1"), "game data open"},
      {"data0001.cgi", post("a registration", AccountSite::registration("second", 2)), "game data open"},
      {"data0001.cgi", post("a move", turn("player", "playerpass")), "game data open"},
      {"data0001.cgi", post("a reminder", {{"mode", "rq_pass"}, {"log", "1"}, {"name", "player"},
                                           {"mail", "player@example.jp"}}),
       "game data open"},
      {"data0001.cgi", post("a creation", CREATION), "game data open"},
      {"bbsd0001.log", post("a move", turn("player", "playerpass")), "bbs data open"},
      {"game.conf", post("a registration", AccountSite::registration("second", 2)), "game.conf"},
      {"game.conf", post("a move", turn("player", "playerpass")), "game.conf"},
      {"o_view.html", get("the game page", "log=1"), "game_view", "o_view.html"},
      {"o_user_s.html", get("the registration form", "mode=user_s&log=1"), "user_s", "o_user_s.html"},
      {"o_error2.html",
       post("a refused registration", with(AccountSite::registration("second", 2), {{"pass2", "other"}})),
       "o_error2.html"},
  };
  for (const OddKind& kind : ODD_KINDS) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + " as " + c.file + ", " + c.request.what);
      const std::string data = site.data(), log = site.read_file("bbsd0001.log");
      PlantedOddFile planted(site, c.file, kind.odd);
      const CgiResult r = run_briefly(site, c.request.env, c.request.body);
      const std::string text = std::string(c.step) + " : " + kind.error;
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(page_body(r), "Error : " + text);
      EXPECT_EQ(r.err, "game.cgi: game 1: " + std::string(c.logged ? c.logged : c.step) + " : " + kind.error + "\n");
      EXPECT_TRUE(planted.untouched());
      if (std::string(c.file) != "data0001.cgi") {
        EXPECT_TRUE(site.data() == data) << "the data file changed";
      }
      if (std::string(c.file) != "bbsd0001.log") {
        EXPECT_EQ(site.read_file("bbsd0001.log"), log);
      }
    }
  }
  // With the files back, the same requests go through.
  EXPECT_EQ(page_body(site.get("log=1")).rfind("view:", 0), 0u);
  EXPECT_TRUE(is_move_page(site.page(turn("player", "playerpass"))));
}

// Where the page does without the file (the log shown on the game page,
// the settings of a page that checks no password), the page is whole, as
// without the file.
TEST_F(OddFiles, AFileThePageDoesWithoutLeavesThePageAsWithoutIt) {
  const std::string without_log = [&] {
    fs::rename(site.path("bbsd0001.log"), site.path("bbsd0001.log.aside"));
    const std::string page = page_body(site.get("log=1"));
    fs::rename(site.path("bbsd0001.log.aside"), site.path("bbsd0001.log"));
    return page;
  }();
  ASSERT_EQ(without_log.rfind("view:|\n", 0), 0u) << without_log;
  const std::string with_all = page_body(site.get("log=1"));
  ASSERT_NE(with_all, without_log) << "the log shows on the page";
  struct Case {
    const char* file;
    std::string page;
  };
  const Case cases[] = {{"bbsd0001.log", without_log}, {"game.conf", with_all}};
  for (const OddKind& kind : ODD_KINDS) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + " as " + c.file);
      PlantedOddFile planted(site, c.file, kind.odd);
      const CgiResult r = run_briefly(site, CgiSite::get_env("log=1"));
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(page_body(r), c.page);
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(planted.untouched());
    }
  }
}

// A zone file that is a FIFO is read neither by the program nor by the C
// library: the times are UTC, as for a zone file that cannot be read, in
// the game's own conversions and in mktime's reading of a typed start.
TEST(OddZoneFile, TimesAreUtcAndNoRequestWaits) {
  for (const OddKind& kind : ODD_KINDS) {
    SCOPED_TRACE(kind.name);
    AccountSite site;
    PlantedOddFile planted(site, "zone", kind.odd);
    const CgiEnv zone = {{"TZ", site.path("zone")}};
    const std::string body = form_body(CREATION);  // starts 2001-04-01 21:00
    const CgiResult created = run_briefly(site, CgiSite::post_env(body, zone), body);
    EXPECT_EQ(created.status, 0) << created.out;
    ASSERT_TRUE(site.exists("data0001.cgi"));
    EXPECT_EQ(le32(site.data(), layout::START_TIME), 986158800);
    site.write_file("o_view.html", "{start_time}\n");
    const CgiResult page = run_briefly(site, CgiSite::get_env("log=1", zone));
    EXPECT_EQ(page.status, 0);
    // The schedule has moved the start on by whole days since.
    const time_t start = le32(site.data(), layout::START_TIME);
    struct tm tm{};
    gmtime_r(&start, &tm);
    char utc[64];
    std::strftime(utc, sizeof utc, "%Y/%m/%d(%a) %H:%M\n", &tm);
    EXPECT_EQ(std::string(utc).substr(16), "21:00\n");
    EXPECT_EQ(page_body(page).rfind(utc, 0), 0u) << page.out;
    EXPECT_TRUE(planted.untouched());
  }
}

}  // namespace
}  // namespace account_test
