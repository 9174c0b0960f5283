// The game page through the real binary: the schedule that every view runs,
// the placeholders of "o_view.html", the credit footer and the error pages.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#include <string>
#include <vector>

#include "page/board_table.h"
#include "page/ranking.h"
#include "rules/board_rules.h"
#include "store/game_state.h"
#include "store/layout.h"
#include "support/cgi_runner.h"
#include "support/game_image.h"
#include "support/japanese_text.h"
#include "support/stdout_capture.h"
#include "support/utc_text.h"

namespace {

constexpr int64_t DAY = 86400;
constexpr int64_t OLD_MTIME = 1000000000;  // the data file's mtime before a view
const std::string DATA = "data0001.cgi";
const std::string LOG = "bbsd0001.log";
const std::string FOOTER = "<p align=\"right\"><a href=\"./\" target=\"_blank\">game.cgi</a></p>\n";
const std::string END_ENTRY = euc("\nゲーム終了。\n");

int64_t now() { return static_cast<int64_t>(std::time(nullptr)); }

std::string start_message(int64_t t) { return euc("ゲーム開始時刻は " + utc_text(t) + " です。"); }

std::string end_message(int64_t t) {
  return euc("ゲームは終了しました。<p>次の開始時刻は " + utc_text(t) + " です。");
}

std::string start_entry(int64_t t) {
  return euc("---------------------------------\n" + utc_text(t) +
             " ゲーム開始\n---------------------------------\n");
}

// A game of one hour with turns of ten minutes and a start every day; one
// player owns the corner.
void craft_game(int64_t start, int64_t next, int64_t last, int32_t state) {
  reset_game_state();
  set_field_text(game_header.hp, "http://example.com/");
  game_header.turn_seconds = 600;
  game_header.end_seconds = 3600;
  game_header.restart_seconds = static_cast<int32_t>(DAY);
  game_header.start_time = static_cast<int32_t>(start);
  game_header.next_start = static_cast<int32_t>(next);
  game_header.last_update = static_cast<int32_t>(last);
  game_header.state = state;
  game_header.max_players = 20;
  game_header.mine_range = 2;
  game_header.player_count = 1;
  set_field_text(player_table[0].name, "Administrator");
  set_field_text(player_table[1].name, "alice");
  player_table[1].icon = 5;
  player_table[1].score = 1;
  for (int i = 0; i < BOARD_CELLS; ++i) game_header.map[i] = CELL_EMPTY;
  board_cell(0, 0) = 1;
}

void write_game(const CgiSite& site) {
  site.write_file(DATA, game_image());
  struct timespec times[2] = {{OLD_MTIME, 0}, {OLD_MTIME, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, site.path(DATA).c_str(), times, 0), 0);
}

void read_game(const CgiSite& site) { load_game_image(site.read_file(DATA)); }

bool saved(const CgiSite& site) {
  struct stat st {};
  if (stat(site.path(DATA).c_str(), &st) != 0) return false;
  return st.st_mtime != OLD_MTIME;
}

// A piece of a log file: the log before the view, an end entry, or a start
// entry naming a time relative to the game's start t.
struct Piece {
  char kind;  // 'o' old log, 'e' end entry, 's' start entry
  int64_t at = 0;
};
const Piece OLD{'o'};
const Piece END{'e'};
Piece start_at(int64_t at) { return Piece{'s', at}; }
using Pieces = std::vector<Piece>;

std::string log_text(const Pieces& pieces, int64_t t) {
  std::string s;
  for (const Piece& p : pieces) {
    if (p.kind == 'o') s += "old entry\n";
    if (p.kind == 'e') s += END_ENTRY;
    if (p.kind == 's') s += start_entry(t + p.at);
  }
  return s;
}

enum class Msg { NONE, START, END };
constexpr int64_t AT_VIEW = LLONG_MIN;  // last_update: the time of the view

struct ScheduleCase {
  const char* name;
  int64_t view;  // the view's time, relative to t
  int32_t state;
  int64_t start, next, last;  // before the view, relative to t
  // After the view:
  int32_t state_after;
  int64_t start_after, next_after, last_after;
  bool saved, cleared;
  Msg msg;
  int64_t msg_at;
  Pieces current, archive1, archive2;
};

constexpr int64_t HALF_WAY = DAY / 2 + 2100;  // (t + D) / 2 + (t + 3600 + 600) / 2, at most

const ScheduleCase SCHEDULE_CASES[] = {
    {"B: within the game, nothing changes", 100, 1, 0, 0, 0,
     1, 0, 0, 0, false, false, Msg::NONE, 0, {OLD}, {}, {}},
    {"C: the forced end has come", 3600, 1, 0, 0, 0,
     2, 0, DAY, 3600, true, false, Msg::END, DAY, {OLD, END}, {}, {}},
    {"D: the half-way point clears the board", HALF_WAY, 2, 0, DAY, 3600,
     3, DAY, DAY, AT_VIEW, true, true, Msg::START, DAY, {start_at(DAY)}, {OLD}, {}},
    {"A: waiting for the next start", DAY - 100, 3, DAY, DAY, HALF_WAY,
     3, DAY, DAY, HALF_WAY, false, false, Msg::START, DAY, {OLD}, {}, {}},
    {"B: the next start has come", DAY, 3, DAY, DAY, HALF_WAY,
     1, DAY, DAY, HALF_WAY, true, false, Msg::NONE, 0, {OLD}, {}, {}},
    {"B: a new game's start has come", 0, 0, 0, 0, -100,
     1, 0, 0, -100, true, false, Msg::NONE, 0, {OLD}, {}, {}},
    {"E: finished, unseen until after the next start", DAY + 100, 2, 0, DAY, 3600,
     1, DAY, DAY, AT_VIEW, true, true, Msg::NONE, 0, {start_at(DAY)}, {OLD}, {}},
    {"F: finished, unseen through the whole next game", DAY + 3600, 2, 0, DAY, 3600,
     3, 2 * DAY, 2 * DAY, AT_VIEW, true, true, Msg::START, 2 * DAY,
     {start_at(2 * DAY)}, {start_at(DAY), END}, {OLD}},
    // The next start off the stored start's grid (a file edited by hand): the
    // game that ends is the one that began at the stored start, so the next
    // start lies on that start's grid, 72,800 s after the view.
    {"F: the next start off the grid", 100000, 2, 0, 100000 - 3600, 3600,
     3, 2 * DAY, 2 * DAY, AT_VIEW, true, true, Msg::START, 2 * DAY,
     {start_at(2 * DAY)}, {start_at(100000 - 3600), END}, {OLD}},
    {"C: running, unseen for a day", DAY + 100, 1, 0, 0, 0,
     2, 0, 2 * DAY, 3600, true, false, Msg::END, 2 * DAY, {OLD, END}, {}, {}},
    {"A: a new game starts in the future", -3600, 0, 0, 0, -7200,
     0, 0, 0, -7200, false, false, Msg::START, 0, {OLD}, {}, {}},
    {"B: an unknown state within the game ends it", 100, 7, 0, DAY, 0,
     2, 0, DAY, 0, true, false, Msg::END, DAY, {OLD}, {}, {}},
    {"C: waiting past the forced end is ended again", 3700, 3, 0, DAY, 3600,
     2, 0, DAY, 3600, true, false, Msg::END, DAY, {OLD, END}, {}, {}},
};

void expect_log(const CgiSite& site, const std::string& name, const Pieces& pieces, int64_t t,
                const char* why) {
  if (pieces.empty()) {
    EXPECT_FALSE(site.exists(name)) << why << ": " << name;
  } else {
    EXPECT_EQ(site.read_file(name), log_text(pieces, t)) << why << ": " << name;
  }
}

// A site of the message template, an old log and a stored game whose times
// are relative to t, a view's `view` seconds before now; answers t.
int64_t stage_view(CgiSite& site, int64_t view, int32_t state, int64_t start, int64_t next, int64_t last) {
  site.write_file("o_view.html", "[{message}]\n");
  site.write_file(LOG, "old entry\n");
  const int64_t t = now() - view;
  craft_game(t + start, t + next, t + last, state);
  write_game(site);
  return t;
}

// The message the game page shows for the outcome, of the time `at`.
std::string schedule_message(Msg msg, int64_t at) {
  return msg == Msg::START ? start_message(at) : msg == Msg::END ? end_message(at) : "";
}

// The page of stage_view's template for that message.
std::string message_page(Msg msg, int64_t at) {
  std::string page = "[";
  page += schedule_message(msg, at);
  page += "]\n";
  return page + FOOTER;
}

TEST(ViewSchedule, EachOutcomeActsOnTheStoredGame) {
  for (const ScheduleCase& c : SCHEDULE_CASES) {
    CgiSite site;
    const int64_t t = stage_view(site, c.view, c.state, c.start, c.next, c.last);

    const int64_t before = now();
    CgiResult r = site.get("log=1");
    const int64_t after = now();
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(page_body(r), message_page(c.msg, t + c.msg_at)) << c.name;
    EXPECT_EQ(saved(site), c.saved) << c.name;

    read_game(site);
    EXPECT_EQ(game_header.state, c.state_after) << c.name;
    EXPECT_EQ(game_header.start_time, t + c.start_after) << c.name;
    EXPECT_EQ(game_header.next_start, t + c.next_after) << c.name;
    if (c.last_after == AT_VIEW) {
      EXPECT_GE(game_header.last_update, before) << c.name;
      EXPECT_LE(game_header.last_update, after) << c.name;
    } else {
      EXPECT_EQ(game_header.last_update, t + c.last_after) << c.name;
    }
    EXPECT_EQ(game_header.player_count, c.cleared ? 0 : 1) << c.name;
    EXPECT_EQ(board_cell(0, 0), c.cleared ? CELL_EMPTY : 1) << c.name;
    expect_log(site, LOG, c.current, t, c.name);
    expect_log(site, LOG + ".1", c.archive1, t, c.name);
    expect_log(site, LOG + ".2", c.archive2, t, c.name);
  }
}

// A view with nothing to do writes nothing: the data file keeps its bytes
// and its modification time, and the log stays as it was. Outcomes E and F
// always change the game (E makes it running, F ends one), so they have no
// case here.
TEST(ViewSchedule, AViewThatChangesNothingLeavesTheDataFileUntouched) {
  struct Case {
    const char* name;
    int64_t view;  // relative to t
    int32_t state;
    int64_t start, next, last;  // relative to t
    Msg msg;
    int64_t msg_at;
  };
  const Case cases[] = {
      {"A: a new game before its first start", -3600, 0, 0, 0, -7200, Msg::START, 0},
      {"A: a waiting game before its start", DAY - 100, 3, DAY, DAY, HALF_WAY, Msg::START, DAY},
      {"B: a running game within its time", 100, 1, 0, 0, 50, Msg::NONE, 0},
      {"C: a finished game in the first half of the pause", 7200, 2, 0, DAY, 3600, Msg::END, DAY},
      // Waiting, but on a start that is not the next one (a damaged file).
      {"D: a waiting game past the half-way point", DAY - 100, 3, 0, DAY, 3600, Msg::START, DAY},
  };
  for (const Case& c : cases) {
    CgiSite site;
    const int64_t t = stage_view(site, c.view, c.state, c.start, c.next, c.last);
    const std::string before = site.read_file(DATA);

    CgiResult r = site.get("log=1");
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(page_body(r), message_page(c.msg, t + c.msg_at)) << c.name;
    EXPECT_EQ(site.read_file(DATA), before) << c.name;
    EXPECT_FALSE(saved(site)) << c.name;
    EXPECT_EQ(site.read_file(LOG), "old entry\n") << c.name;
  }
}

TEST(ViewSchedule, TimeSumsBeyond32BitsDoNotWrap) {
  CgiSite site;
  site.write_file("o_view.html", "[{message}]\n");
  // start + end_seconds lies past 2038: the game is still running.
  craft_game(now() - 100, 0, 0, STATE_RUNNING);
  game_header.end_seconds = INT32_MAX;
  write_game(site);
  CgiResult r = site.get("log=1");
  EXPECT_EQ(page_body(r), "[]\n" + FOOTER);
  EXPECT_FALSE(saved(site));
}

TEST(ViewSchedule, ARestartPeriodOfZeroIsTakenAsOneMinute) {
  struct Case {
    int32_t restart_seconds;
    int64_t next;  // relative to the start
  };
  // (3600 + 600) / 60 = 70 periods: the next start is the 71st; a period of
  // one second stands, and the next start is the first second after the turn.
  for (const Case& c : {Case{0, 71 * 60}, Case{-5, 71 * 60}, Case{1, 4201}}) {
    SCOPED_TRACE(c.restart_seconds);
    CgiSite site;
    site.write_file("o_view.html", "[{message}]\n");
    const int64_t t = now() - 3600;
    craft_game(t, 0, 0, STATE_RUNNING);
    game_header.restart_seconds = c.restart_seconds;
    write_game(site);
    CgiResult r = site.get("log=1");
    EXPECT_EQ(r.status, 0);
    read_game(site);
    EXPECT_EQ(game_header.next_start, t + c.next);
    EXPECT_EQ(game_header.state, STATE_FINISHED);
    EXPECT_EQ(page_body(r), message_page(Msg::END, t + c.next));
  }
}

// A running game in the middle of its time, viewed with `tmpl` as o_view.html.
std::string view_running_game(CgiSite& site, const std::string& tmpl, int32_t turn = 600) {
  site.write_file("o_view.html", tmpl);
  craft_game(now() - 100, 0, 0, STATE_RUNNING);
  game_header.turn_seconds = turn;
  write_game(site);
  CgiResult r = site.get("log=1");
  EXPECT_EQ(r.status, 0);
  return page_body(r);
}

TEST(ViewPlaceholders, RefreshAndTurnLengthFollowTheTurn) {
  struct Case {
    int32_t turn;
    const char* shown;  // refresh hh mm
  };
  const Case cases[] = {{600, "600 0 10"},   {1799, "1799 0 29"}, {1800, "1800 0 30"},
                        {3600, "1800 1 0"},  {5400, "1800 1 30"}, {604800, "1800 168 0"},
                        {59, "59 0 0"}};
  for (const Case& c : cases) {
    CgiSite site;
    EXPECT_EQ(view_running_game(site, "{refresh} {turn_time_hh} {turn_time_mm}\n", c.turn),
              std::string(c.shown) + "\n" + FOOTER)
        << c.turn;
  }
}

TEST(ViewPlaceholders, EveryNameOfTheGamePageIsFilled) {
  CgiSite site;
  site.write_file(LOG, "first line\nsecond line\n");
  site.write_file("o_view.html",
                  "{reload}|{new_user}|{rq_pass}|{log}|{hp}|{message}|{unknown}|{ refresh}|{}\n"
                  "{lastupdate}|{start_time}|{end_time}\n{bbs}{user_gazou}\n{map}");
  const int64_t t = now() - 100;
  craft_game(t, 0, t - 50, STATE_RUNNING);
  write_game(site);
  CgiResult r = site.get("log=1");
  // The tables as this state prints them.
  std::string ranking = printed_by(print_ranking);
  std::string board = printed_by([] { print_board([](int x, int y) { return can_claim(x, y, 0); }); });
  EXPECT_EQ(page_body(r),
            "game.cgi?log=1|game.cgi?mode=user_s&log=1|game.cgi?mode=rq_pass_s&log=1|"
            "<input type=\"hidden\" name=\"log\" value=\"1\">|http://example.com/||{unknown}|"
            "{ refresh}|{}\n" +
                utc_text(t - 50) + "|" + utc_text(t) + "|" + utc_text(t + 3600) +
                "\nfirst line\nsecond line\n" + ranking + "\n" + board + FOOTER);
  EXPECT_NE(board.find("OnClick=\"s(2,1)\""), std::string::npos);
}

// A home page address stored before addresses were checked stays inside the
// template's href="...": the quote that would end it comes out escaped, and
// a text that is no web address is left out.
TEST(ViewPlaceholders, TheStoredHomePageCannotLeaveItsAttribute) {
  const struct {
    const char* stored;
    const char* shown;
  } cases[] = {
      {"http://x/\"><img src=x onerror=alert(1)>",
       "http://x/&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"},
      {"\"><img src=x onerror=alert(1)>", ""},
      {"javascript:alert(1)", ""},
      {"", ""},
      {"http://example.jp/?a=1&b='2'", "http://example.jp/?a=1&amp;b=&#39;2&#39;"},
      {"http://example.jp/", "http://example.jp/"},
  };
  for (const auto& c : cases) {
    CgiSite site;
    site.write_file("o_view.html", "<a href=\"{hp}\">hp</a>\n");
    craft_game(now() - 100, 0, 0, STATE_RUNNING);
    set_field_text(game_header.hp, c.stored);
    write_game(site);
    EXPECT_EQ(page_body(site.get("log=1")), "<a href=\"" + std::string(c.shown) + "\">hp</a>\n" + FOOTER)
        << c.stored;
  }
}

TEST(ViewPlaceholders, WithoutALogTheLogAreaIsEmptyAndNoLogIsMade) {
  CgiSite site;
  EXPECT_EQ(view_running_game(site, "[{bbs}]\n"), "[]\n" + FOOTER);
  EXPECT_FALSE(site.exists(LOG));
}

TEST(ViewPlaceholders, EndTimeBeyond32BitsIsShownWithoutWrapping) {
  CgiSite site;
  site.write_file("o_view.html", "{end_time}\n");
  const int64_t t = now() - 100;
  craft_game(t, 0, 0, STATE_RUNNING);
  game_header.end_seconds = INT32_MAX;
  write_game(site);
  EXPECT_EQ(page_body(site.get("log=1")), utc_text(t + INT32_MAX) + "\n" + FOOTER);
}

TEST(CreditFooter, StandsOnceBeforeTheFirstClosingTagTheRulesFind) {
  struct Case {
    const char* tmpl;
    const char* page;  // with F for the footer and its line end
  };
  const Case cases[] = {
      {"<html><body>\nx\n</body></html>\n", "<html><body>\nx\nF</body></html>\n"},
      {"plain text", "plain textF"},
      {"no tags\n", "no tags\nF"},
      {"<BODY>x\n</BODY>\n</HTML>\n", "<BODY>x\nF</BODY>\n</HTML>\n"},
      {"only\n</html>\n", "only\nF</html>\n"},
      {"a</HTML>b\n", "aF</HTML>b\n"},
      {"mixed\n</Body></Html>\n", "mixed\n</Body></Html>\nF"},
      // The body tag is looked for first, wherever the html tag stands.
      {"</html>x</body>\n", "</html>xF</body>\n"},
      {"</HTML></BODY></html></body>\n", "</HTML></BODY></html>F</body>\n"},
      {"</HTML></BODY></html>\n", "</HTML>F</BODY></html>\n"},
      {"</HTML></html>\n", "</HTML>F</html>\n"},
      {"<</body></bod\n", "<F</body></bod\n"},
      // A tag before a placeholder on its line is not seen.
      {"x</body>{reload}\n</html>\n", "x</body>game.cgi?log=1\nF</html>\n"},
      {"x</body>{reload}\n", "x</body>game.cgi?log=1\nF"},
      {"</body>\n</body>\n", "F</body>\n</body>\n"},
      {"", "F"},
  };
  for (const Case& c : cases) {
    CgiSite site;
    std::string expected = c.page;
    expected.replace(expected.find('F'), 1, FOOTER);
    EXPECT_EQ(view_running_game(site, c.tmpl), expected) << c.tmpl;
  }
}

TEST(CreditFooter, LinkAddressAndTextComeFromTheSiteConfigEscaped) {
  CgiSite site;
  site.write_file("game.conf", "credit_url = http://x.example/?a=1&b=\"2\"\ncredit_text = <b>me</b>\n");
  EXPECT_EQ(view_running_game(site, "</body>\n"),
            "<p align=\"right\"><a href=\"http://x.example/?a=1&amp;b=&quot;2&quot;\" "
            "target=\"_blank\">&lt;b&gt;me&lt;/b&gt;</a></p>\n</body>\n");
}

TEST(ViewErrors, BadGameNumbersGetTheErrorPage) {
  const char* queries[] = {"log=1001", "log=0", "log=-1", "log=abc", "log=", "log=4294967297"};
  for (const char* q : queries) {
    CgiSite site;
    site.write_file("o_error.html", "<{message}>\n");
    CgiResult r = site.get(q);
    EXPECT_EQ(r.status, 0) << q;
    EXPECT_EQ(page_body(r), euc("<パラメータが不正です。>\n")) << q;
    EXPECT_FALSE(site.exists("data1001.cgi")) << q;
  }
}

TEST(ViewErrors, AMissingGameEndsWithTheDataFileError) {
  CgiSite site;
  site.write_file("o_view.html", "{message}\n");
  CgiResult r = site.get("log=2");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(page_body(r), "Error : game data open : No such file or directory");
  EXPECT_FALSE(site.exists("data0002.cgi"));
}

TEST(ViewErrors, AMissingTemplateEndsAfterTheScheduleWasSaved) {
  CgiSite site;
  craft_game(now() - 100, 0, 0, STATE_CREATED);
  write_game(site);
  CgiResult r = site.get("log=1");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(page_body(r), "Error : game_view : No such file or directory");
  EXPECT_TRUE(saved(site));
  read_game(site);
  EXPECT_EQ(game_header.state, STATE_RUNNING);
}

// The schedule logs before it saves: when the log cannot be written, the
// game stays as it was and the view ends there.
TEST(ViewErrors, AScheduleStepWhoseLogCannotBeWrittenChangesNothing) {
  CgiSite site;
  site.write_file("o_view.html", "{message}\n");
  const int64_t t = now() - 7200;  // its hour of play is over
  craft_game(t, t, t, STATE_RUNNING);
  write_game(site);
  const std::string before = site.read_file(DATA);
  ASSERT_EQ(::mkdir(site.path(LOG).c_str(), 0755), 0);
  CgiResult r = site.get("log=1");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(page_body(r), "Error : bbs data open : Is a directory");
  EXPECT_EQ(site.read_file(DATA), before);
  EXPECT_FALSE(saved(site));
}

// A server may start the program with standard output or error closed. The
// data file then must not take that descriptor: the page or the error line
// would be written over the game.
TEST(ViewErrors, AClosedStandardDescriptorIsNeverTheDataFile) {
  for (const char* closing : {"exec 0<&-", "exec 1>&-", "exec 2>&-", "exec 0<&- 1>&- 2>&-"}) {
    SCOPED_TRACE(closing);
    CgiSite site;
    site.write_file("o_view.html", "{message}\n");
    const int64_t t = now() - 7200;  // its hour of play is over
    craft_game(t, t, t, STATE_RUNNING);
    write_game(site);
    const std::string before = site.read_file(DATA);
    ASSERT_EQ(::mkdir(site.path(LOG).c_str(), 0755), 0);  // the end's log entry fails
    const std::string program = site.path("closing.cgi");
    site.write_file("closing.cgi", "#!/bin/sh\n" + std::string(closing) + "\nexec " + game_cgi_path() + "\n");
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    const CgiResult r = site.run(CgiSite::get_env("log=1"), {}, program);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(site.read_file(DATA), before);
    EXPECT_FALSE(saved(site));
  }
}

// A view that finds a finished game past the next start stores the start,
// then saves the running game. When that second save is cut short, the
// bytes it overwrote go back as the first save left them: the file holds
// the waiting game, as after a second save that failed outright, and the
// log keeps the start that was saved.
TEST(ViewErrors, ASecondSaveCutShortLeavesTheFirstSavesBytes) {
  constexpr char STRACE[] = "/usr/bin/strace";
  if (::access(STRACE, X_OK) != 0) GTEST_SKIP() << "needs strace";
  struct Case {
    const char* fault;
    const char* page;
  };
  const Case cases[] = {
      {"retval=3787", "Error : game data write"},
      {"retval=1", "Error : game data write"},
      {"error=ENOSPC", "Error : game data write : No space left on device"},
  };
  std::string first_saves[3];
  for (int i = 0; i < 3; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.fault);
    CgiSite site;
    const int64_t t = stage_view(site, DAY + 100, STATE_FINISHED, 0, DAY, 3600);
    const std::string program = site.path("faulty-game.cgi");
    site.write_file("faulty-game.cgi", "#!/bin/sh\nexec " + std::string(STRACE) + " -qq -o /dev/null -P " +
                                           site.path(DATA) + " -e trace=pwrite64 -e inject=pwrite64:" +
                                           c.fault + ":when=2 " + game_cgi_path() + "\n");
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    const CgiResult r = site.run(CgiSite::get_env("log=1"), {}, program);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(page_body(r), c.page);
    first_saves[i] = site.read_file(DATA);
    read_game(site);
    EXPECT_EQ(game_header.state, STATE_WAITING);
    EXPECT_EQ(game_header.start_time, t + DAY);
    EXPECT_EQ(game_header.player_count, 0);
    EXPECT_EQ(board_cell(0, 0), CELL_EMPTY);
    expect_log(site, LOG, {start_at(DAY)}, t, c.fault);
    expect_log(site, LOG + ".1", {OLD}, t, c.fault);
    EXPECT_EQ(game_header.next_start, t + DAY);
    // The times, checked above, follow each run's clock.
    ASSERT_EQ(first_saves[i].size(), layout::FILE_SIZE);
    for (std::size_t at : {layout::LAST_UPDATE, layout::START_TIME, layout::NEXT_START})
      for (std::size_t k = at; k < at + 4; ++k) first_saves[i][k] = '\0';
  }
  EXPECT_EQ(first_saves[0], first_saves[2]);
  EXPECT_EQ(first_saves[1], first_saves[2]);
}

}  // namespace
