// Repeat views of the history: a page carries a validator, and a browser
// that asks again with it is answered "304 Not Modified", with no page,
// while nothing the page is made from changed; any change, or another
// page, gives the page again with another tag.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "hand_made_log.h"
#include "history_site.h"
#include "request/http_date.h"

namespace {

using namespace hand_log;

// Runs the history CGI program with chosen request headers and checks the status, validators and
// body that come back. RepeatViews lays down the logs and players, ask() runs one request and
// splits the output into an Answer, and the tests send the ETag or date of one Answer back in the
// next request. The site's files are the only state that carries over between requests, so a test
// that needs dates calls date_files() before its first ask(), and one that tests a change makes it
// between two asks.
struct Answer {
  std::string status;  // "200" when there is no Status line
  std::string headers;
  std::string body;
  // The newline put in front lets the first header line match like the others, and stops a name
  // from matching inside a longer one. It also shifts positions by one, so the index of that
  // newline is the index of the name in `headers`: for "Status: 304", `at` is 0 and the value
  // starts at 0 + 6 + 2 = 8. An absent header and an empty one both give "".
  std::string header(const std::string& name) const {
    const std::size_t at = ("\n" + headers + "\n").find("\n" + name + ": ");
    if (at == std::string::npos) return "";
    const std::size_t from = at + name.size() + 2;
    return headers.substr(from, headers.find('\n', from) - from);
  }
};

class RepeatViews : public HistorySite {
 protected:
  // Also called directly by the test of changes, to lay the same files down again for every case.
  // The current log has a claim and no end, while the archive, shown as game=1, is closed with
  // one.
  void SetUp() override {
    HistorySite::SetUp();
    save_taro_and_hana();
    site.write_file("bbsd0001.log", start() + claim(7, 7, 0, "taro"));
    site.write_file("bbsd0001.log.1", start() + claim(7, 7, 0, "jiro") + end());
  }

  // The program must exit with 0 even when it answers with an error status such as 404. Output
  // without a blank line records a failure and returns an Answer whose status is empty, so a
  // caller's comparison with "200" or "304" fails too.
  Answer ask(const std::string& query, const CgiEnv& extra = {},
             const std::string& program = HISTORY_CGI_PATH) const {
    const CgiResult r = site.run(CgiSite::get_env(query, extra), {}, program);
    EXPECT_EQ(r.status, 0) << r.err;
    Answer a;
    const std::size_t end = r.out.find("\n\n");
    if (end == std::string::npos) {
      ADD_FAILURE() << "no CGI header: " << r.out.substr(0, 200);
      return a;
    }
    // The header block ends before the blank line, so its last line has no newline. header() copes
    // with that, because substr() stops at the end of the string.
    a.headers = r.out.substr(0, end);
    a.body = r.out.substr(end + 2);
    const std::string status = a.header("Status");
    a.status = status.empty() ? "200" : status.substr(0, 3);
    return a;
  }

  // Every file that a page is made from last changed at `t`.
  void date_files(int64_t t) const {
    for (const char* f : {"data0001.cgi", "bbsd0001.log", "bbsd0001.log.1", "h_list.html", "h_replay.html"}) {
      // The first entry is the access time and the second the modification time. Both get zero
      // nanoseconds, so the file's time is exactly the whole second `t`.
      const timespec times[2] = {{static_cast<time_t>(t), 0}, {static_cast<time_t>(t), 0}};
      // A failed ASSERT leaves date_files() only; the calling test still goes on.
      ASSERT_EQ(utimensat(AT_FDCWD, (site.dir() + "/" + f).c_str(), times, 0), 0) << f;
    }
  }

  // A 304 as the browser gets it: the validator and nothing else.
  static void expect_not_modified(const Answer& a, const std::string& tag, const std::string& what) {
    EXPECT_EQ(a.status, "304") << what << "\n" << a.headers << a.body.substr(0, 200);
    EXPECT_EQ(a.header("Status"), "304 Not Modified") << what;
    EXPECT_EQ(a.header("ETag"), tag) << what;
    EXPECT_EQ(a.header("Cache-Control"), "private, no-cache") << what;
    EXPECT_EQ(a.header("Content-type"), "") << what;
    EXPECT_EQ(a.body, "") << what;
  }
};

const char* const PAGES[] = {"log=1", "log=1&game=0", "log=1&game=1", "log=1&game=0&move=2"};

TEST_F(RepeatViews, APageAskedForAgainWithItsTagIsNotSentAgain) {
  for (const char* query : PAGES) {
    const Answer first = ask(query);
    ASSERT_EQ(first.status, "200") << query;
    EXPECT_NE(first.body.find("</html>"), std::string::npos) << query;
    const std::string tag = first.header("ETag");
    // The length counts the two quotes, so `bare` below holds 17 characters. The substr() calls
    // that cut the tag rely on this form.
    ASSERT_EQ(tag.size(), 19u) << query << ": " << first.headers;
    EXPECT_EQ(first.header("Cache-Control"), "private, no-cache") << query;
    EXPECT_EQ(ask(query).header("ETag"), tag) << query << ": the same page, the same tag";

    const std::string bare = tag.substr(1, tag.size() - 2);
    // The tag alone, weak, in a list, as a server that compresses the page
    // changes it, and a HEAD reques
    const std::vector<std::pair<std::string, CgiEnv>> repeats = {
        {"the tag", {{"HTTP_IF_NONE_MATCH", tag}}},
        {"weak", {{"HTTP_IF_NONE_MATCH", "W/" + tag}}},
        {"in a list", {{"HTTP_IF_NONE_MATCH", "\"other\", W/\"x\" ,  " + tag + " "}}},
        {"compressed by a server", {{"HTTP_IF_NONE_MATCH", "\"" + bare + "-gzip\""}}},
        {"with a date long before", {{"HTTP_IF_NONE_MATCH", tag}, {"HTTP_IF_MODIFIED_SINCE", http_date_text(0)}}},
        {"HEAD", {{"HTTP_IF_NONE_MATCH", tag}, {"REQUEST_METHOD", "HEAD"}}},
    };
    for (const auto& [what, env] : repeats) expect_not_modified(ask(query, env), tag, std::string(query) + " " + what);

    // Tags that are not this one.
    for (const std::string& other : {std::string("\"") + bare.substr(0, bare.size() - 1) + "\"",
                                     "\"" + bare + "x\"", "\"" + bare + "-\"", "\"x" + bare + "\""}) {
      const Answer a = ask(query, {{"HTTP_IF_NONE_MATCH", other}});
      EXPECT_EQ(a.status, "200") << query << " " << other;
      EXPECT_NE(a.body.find("</html>"), std::string::npos) << query << " " << other;
    }
  }
}

TEST_F(RepeatViews, EveryChangeOfWhatAPageIsMadeOfGivesItAgainWithANewTag) {
  struct Change {
    const char* what;
    const char* query;
    std::function<void()> make;
  };
  const std::vector<Change> changes = {
      {"a move through game.cgi", "log=1",
       [this] { play(Move{"hana", "secret1", 0, "7", "9", "hi"}); }},
      {"a move through game.cgi", "log=1&game=0&move=2",
       [this] { play(Move{"hana", "secret1", 0, "7", "9", "hi"}); }},
      {"the data file alone", "log=1&game=1",
       [this] {
         // Loading, altering one field and saving changes the data file without a new entry in the
         // log, so the tag has to depend on the data file as well.
         load();
         set_field_text(player_table[2].comment, "bye");
         save();
       }},
      {"the data file alone (the start that the list shows)", "log=1",
       [this] {
         load();
         game_header.start_time -= 3600;
         save();
       }},
      {"an archive", "log=1",
       [this] { site.write_file("bbsd0001.log.2", start() + claim(7, 7, 0, "yuki") + end()); }},
      {"the archive replayed", "log=1&game=1",
       [this] { site.write_file("bbsd0001.log.1", start() + claim(7, 9, 0, "jiro") + end()); }},
      {"the list's template", "log=1",
       [this] { site.write_file("h_list.html", site_file("h_list.html") + "\n"); }},
      {"the replay's template", "log=1&game=0",
       [this] { site.write_file("h_replay.html", site_file("h_replay.html") + "\n"); }},
      {"a rotation by the game's schedule", "log=1",
       [this] {
         load();
         // The times describe a finished game whose restart is due: it started 200000 seconds ago,
         // ran for 3600, and its next start passed 5 seconds ago.
         const int64_t now = static_cast<int64_t>(std::time(nullptr));
         game_header.state = STATE_FINISHED;
         game_header.start_time = static_cast<int32_t>(now - 200000);
         game_header.end_seconds = 3600;
         game_header.restart_seconds = 60;
         game_header.next_start = static_cast<int32_t>(now - 5);
         save();
         // This request sets off the restart. The state is then loaded again, to prove that the
         // game really went back to running before the tags are compared.
         site.get("log=1");
         load();
         EXPECT_EQ(game_header.state, STATE_RUNNING);
       }},
  };
  for (const Change& c : changes) {
    // Every case starts from fresh files and takes its own tag, so no case is compared with a tag
    // from before an earlier change.
    SetUp();
    const std::string tag = ask(c.query).header("ETag");
    ASSERT_FALSE(tag.empty()) << c.what;
    // The 304 before the change shows that the tag was good, so the 200 after it can only come
    // from what `make` did.
    const Answer unchanged = ask(c.query, {{"HTTP_IF_NONE_MATCH", tag}});
    ASSERT_EQ(unchanged.status, "304") << c.what;
    c.make();
    const Answer a = ask(c.query, {{"HTTP_IF_NONE_MATCH", tag}});
    EXPECT_EQ(a.status, "200") << c.what << " " << c.query;
    EXPECT_NE(a.body.find("</html>"), std::string::npos) << c.what;
    EXPECT_FALSE(a.header("ETag").empty()) << c.what;
    EXPECT_NE(a.header("ETag"), tag) << c.what << " " << c.query;
  }
}

TEST_F(RepeatViews, NoTwoPagesAndNoTwoBuildsShareATag) {
  std::vector<std::string> tags;
  // The last query has the same parameters as the second in another order, and is still expected
  // to have its own tag.
  for (const char* query : {"log=1", "log=1&game=0", "log=1&game=1", "log=1&game=0&move=1",
                            "log=1&game=0&move=2", "game=0&log=1"})
    tags.push_back(ask(query).header("ETag"));
  tags.push_back(ask("log=1", {}, HISTORY_QUICK_WAIT_CGI_PATH).header("ETag"));  // another build
  for (std::size_t i = 0; i < tags.size(); ++i) {
    ASSERT_FALSE(tags[i].empty()) << i;
    // With j below i each pair is compared once: 7 tags make 21 comparisons.
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(tags[i], tags[j]) << i << " " << j;
  }
  // The other build does not take this build's tag.
  EXPECT_EQ(ask("log=1", {{"HTTP_IF_NONE_MATCH", tags[0]}}, HISTORY_QUICK_WAIT_CGI_PATH).status, "200");
}

TEST_F(RepeatViews, IfModifiedSinceIsAnsweredByTheNewestFileOfThePage) {
  // The files lie 1000 seconds back, so that t + 500 is later than the files and yet not in the
  // future.
  const int64_t t = static_cast<int64_t>(std::time(nullptr)) - 1000;
  date_files(t);
  const Answer first = ask("log=1");
  EXPECT_EQ(first.header("Last-Modified"), http_date_text(t)) << first.headers;
  const std::string tag = first.header("ETag");
  struct Case {
    std::string what;
    CgiEnv env;
    const char* status;
  };
  const std::string other = "\"h0000000000000000\"";
  // A readable If-None-Match decides alone: another tag gives 200 although the date fits, and the
  // right tag gives 304 although the date is too early. An unreadable one counts as absent, and
  // the date decides. A date ahead of the clock, here about 99000 seconds, is ignored.
  const std::vector<Case> cases = {
      {"at the date", {{"HTTP_IF_MODIFIED_SINCE", http_date_text(t)}}, "304"},
      {"after it", {{"HTTP_IF_MODIFIED_SINCE", http_date_text(t + 500)}}, "304"},
      {"a second before", {{"HTTP_IF_MODIFIED_SINCE", http_date_text(t - 1)}}, "200"},
      {"in the future", {{"HTTP_IF_MODIFIED_SINCE", http_date_text(t + 100000)}}, "200"},
      {"another tag and the date", {{"HTTP_IF_NONE_MATCH", other}, {"HTTP_IF_MODIFIED_SINCE", http_date_text(t)}}, "200"},
      {"the tag and an earlier date", {{"HTTP_IF_NONE_MATCH", tag}, {"HTTP_IF_MODIFIED_SINCE", http_date_text(t - 9)}}, "304"},
      {"*", {{"HTTP_IF_NONE_MATCH", "*"}}, "304"},
      {"an unreadable tag and the date", {{"HTTP_IF_NONE_MATCH", "nonsense"}, {"HTTP_IF_MODIFIED_SINCE", http_date_text(t)}}, "304"},
  };
  for (const char* query : {"log=1", "log=1&game=1", "log=1&game=0&move=2"}) {
    const std::string page_tag = ask(query).header("ETag");
    for (const Case& c : cases) {
      CgiEnv env = c.env;
      // The cases were built with the tag of "log=1". Pages have different tags, so it is swapped
      // for the tag of the page being asked for; `other`, "*" and the dates stay as they are.
      for (auto& [name, value] : env)
        if (value == tag) value = page_tag;
      const Answer a = ask(query, env);
      EXPECT_EQ(a.status, c.status) << query << ": " << c.what;
      if (a.status == "304") EXPECT_EQ(a.header("ETag"), page_tag) << query << ": " << c.what;
      else EXPECT_NE(a.body.find("</html>"), std::string::npos) << query << ": " << c.what;
    }
  }
  // A file changed after the date.
  site.write_file("bbsd0001.log", start() + claim(7, 7, 0, "taro") + claim(7, 9, 0, "hana"));
  // The rewritten log is dated now, about 1000 seconds after `t`, and so is newer than the t + 500
  // that gave 304 above.
  EXPECT_EQ(ask("log=1", {{"HTTP_IF_MODIFIED_SINCE", http_date_text(t + 500)}}).status, "200");
}

TEST_F(RepeatViews, AFileChangedInTheLastSecondsGivesNoDate) {
  // A change later in the same second would not show in a date of whole
  // seconds: such a page has its tag alone.
  const int64_t t = static_cast<int64_t>(std::time(nullptr));
  date_files(t);
  const Answer a = ask("log=1");
  EXPECT_EQ(a.header("Last-Modified"), "") << a.headers;
  EXPECT_FALSE(a.header("ETag").empty());
  // The date equals the files' own time, which gives 304 for older files. Here it must not, since
  // a later write in this second would carry the same date.
  EXPECT_EQ(ask("log=1", {{"HTTP_IF_MODIFIED_SINCE", http_date_text(t)}}).status, "200");
}

TEST_F(RepeatViews, ThreeFormsOfDateAreRead) {
  date_files(784111777);  // Sun, 06 Nov 1994 08:49:37 GMT
  const Answer first = ask("log=1");
  EXPECT_EQ(first.header("Last-Modified"), "Sun, 06 Nov 1994 08:49:37 GMT");
  // The first three name the same second in different forms, and the fourth is a valid leap day
  // after it. The two-digit year must be read as 1994: 2094 would lie in the future and be
  // ignored, giving 200.
  for (const char* date : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                           "Sun Nov  6 08:49:37 1994", "Thu, 29 Feb 2024 00:00:00 GMT"})
    EXPECT_EQ(ask("log=1", {{"HTTP_IF_MODIFIED_SINCE", date}}).status, "304") << date;
  // One second earlier in each form, which shows that the time is read down to its seconds.
  for (const char* date : {"Sun, 06 Nov 1994 08:49:36 GMT", "Sunday, 06-Nov-94 08:49:36 GMT",
                           "Sun Nov  6 08:49:36 1994"})
    EXPECT_EQ(ask("log=1", {{"HTTP_IF_MODIFIED_SINCE", date}}).status, "200") << date;
}

TEST_F(RepeatViews, HeadersThatCannotBeReadAreIgnored) {
  const int64_t t = static_cast<int64_t>(std::time(nullptr)) - 1000;
  date_files(t);
  const std::string tag = ask("log=1").header("ETag");
  // Later than the files and already past, so it would give 304 if it were read. The entries made
  // from it below get 200 only because the added text or the missing " GMT" makes them unreadable.
  const std::string later = http_date_text(t + 10);
  // Several entries contain the page's true tag with a quote missing, text after it, or a second
  // tag without a comma. One malformed part makes the whole header ignored, even when the right
  // tag stands in it.
  const std::vector<std::string> tags = {"", " ", tag.substr(1, tag.size() - 2), tag.substr(0, tag.size() - 1),
                                         "W/", ",", tag + " junk", tag + " \"x\"", "W/" + tag.substr(1), "**"};
  for (const std::string& bad : tags) {
    const Answer a = ask("log=1", {{"HTTP_IF_NONE_MATCH", bad}});
    EXPECT_EQ(a.status, "200") << "[" << bad << "]";
    EXPECT_NE(a.body.find("</html>"), std::string::npos) << bad;
  }
  const std::vector<std::string> dates = {
      "", "yesterday", later + " junk", later.substr(0, later.size() - 4),
      "Mon, 06 Nov 1994 08:49:37 GMT" /* a Sunday */, "Sun, 31 Nov 1994 08:49:37 GMT",
      "Tue, 29 Feb 2023 00:00:00 GMT", "Sun, 06 Nov 1994 24:49:37 GMT", "Sun, 06 Nov 1994 08:49:37 UTC",
      "Sun, 6 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 99999 08:49:37 GMT", std::to_string(t + 10)};
  for (const std::string& bad : dates) {
    const Answer a = ask("log=1", {{"HTTP_IF_MODIFIED_SINCE", bad}});
    EXPECT_EQ(a.status, "200") << "[" << bad << "]";
    EXPECT_NE(a.body.find("</html>"), std::string::npos) << bad;
  }
}

TEST_F(RepeatViews, AnErrorIsNeverNotModified) {
  date_files(static_cast<int64_t>(std::time(nullptr)) - 1000);
  // For a page that can be made, "*" matches whatever its tag is, and the date below is later than
  // files 1000 seconds old. Either would give 304, so the error statuses show that the error comes
  // first.
  const CgiEnv any = {{"HTTP_IF_NONE_MATCH", "*"}};
  const CgiEnv dated = {{"HTTP_IF_MODIFIED_SINCE", http_date_text(static_cast<int64_t>(std::time(nullptr)))}};
  struct Case {
    const char* query;
    const char* status;
  };
  for (const Case& c : {Case{"log=1&game=0&move=99", "404"}, Case{"log=1&game=5", "404"},
                        Case{"log=2", "404"}, Case{"log=1&x=1", "400"}}) {
    // The empty environment is the plain request; the conditional ones must get the same status
    // and a full error page, without validators.
    for (const CgiEnv& env : {CgiEnv{}, any, dated}) {
      const Answer a = ask(c.query, env);
      EXPECT_EQ(a.status, c.status) << c.query;
      EXPECT_EQ(a.header("ETag"), "") << c.query;
      EXPECT_EQ(a.header("Last-Modified"), "") << c.query;
      EXPECT_NE(a.body.find("</html>"), std::string::npos) << c.query;
    }
  }
  // A template that the page cannot be made withou
  ASSERT_EQ(::unlink((site.dir() + "/h_list.html").c_str()), 0);
  // Neither header may hide the missing template behind a 304, although the browser might still
  // hold an earlier copy of the list.
  for (const CgiEnv& env : {any, dated}) EXPECT_EQ(ask("log=1", env).status, "500");
}

}  // namespace
