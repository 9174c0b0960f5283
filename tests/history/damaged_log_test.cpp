// Logs that cannot be followed: the replay shows the steps that checked out
// and names the entry where it stopped; markup in a log shows as text; the
// host text never shows.

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "hand_made_log.h"
#include "history/log_entry.h"
#include "history_site.h"

namespace {

using namespace hand_log;

class DamagedLog : public HistorySite {
 protected:
  void SetUp() override {
    HistorySite::SetUp();
    save_taro_and_hana();
  }

  std::string replay(std::string* status = nullptr, const std::string& query = "log=1&game=0") {
    CgiResult r = history(query);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return history_body(r, status);
  }
};

struct DamageCase {
  const char* what;
  std::string log;
  std::size_t stop_entry;  // 0: the replay goes to the end
  std::string reason;
};

TEST_F(DamagedLog, ReplayStopsAtTheFirstEntryThatDoesNotCheckOut) {
  const std::string base = start() + claim(7, 7, 0, "taro");
  const std::vector<DamageCase> cases = {
      {"a capture count that the rules do not give", base + claim(9, 9, 2, "hana"), 3, H_F_COUNT_DIFFERS},
      {"a mine owner who laid no mine", base + step_on(6, 6, "hana", "taro"), 3, H_F_UNKNOWN_OWNER},
      {"a claim the rules forbid", base + claim(1, 1, 0, "taro"), 3, H_F_NOT_CLAIMABLE},
      {"a mine laid by a player with no cell", base + lay_mine("hana"), 3, H_F_NO_OWN_CELL},
      {"a foreign line", base + "hello\n" + claim(9, 9, 0, "hana"), 3, H_F_DAMAGED},
      {"a move whose time is no time",
       base + move_line("12/01 2x:05", MoveEvent::claim, hand_log::cell(9, 9), two(0), "192.0.2.1") + who("hana", "go"), 3,
       H_F_DAMAGED},
      {"a log cut inside an entry", base + "\n12/01 21:05 x:09 y:09 ", 3, H_F_CUT_SHORT},
      {"a line of a megabyte", base + std::string(1 << 20, 'a') + "\n" + end(), 3, H_F_LINE_TOO_LONG},
      {"moves before any start", claim(7, 7, 0, "taro") + start(), 1, H_F_NO_START},
      {"a second start", base + start(), 3, H_F_SECOND_START},
      {"a move after the end", base + end() + claim(9, 9, 0, "hana"), 4, H_F_AFTER_END},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    site.write_file("bbsd0001.log", c.log);
    const std::string page = replay();
    const std::string stop = std::to_string(c.stop_entry) + H_STOPPED_AT + c.reason;
    EXPECT_NE(page.find(stop), std::string::npos) << page.substr(0, 1500);
    // The steps before the stop are there, the stop and after it are not.
    EXPECT_EQ(page.find("id=\"m" + std::to_string(c.stop_entry) + "\""), std::string::npos);
    if (c.stop_entry > 1) {
      EXPECT_NE(page.find("id=\"m" + std::to_string(c.stop_entry - 1) + "\""), std::string::npos);
    }
    // The list says the same of the game.
    const std::string list = history_body(history("log=1"));
    EXPECT_NE(list.find(stop), std::string::npos);
  }
}

// A read of the log that fails part way leaves it cut short: the replay and
// the list both say so, after the entries read before the failure, and the
// error log gets one line for it.
TEST_F(DamagedLog, AReadThatFailsPartWayIsALogCutShort) {
  constexpr char STRACE[] = "/usr/bin/strace";
  if (::access(STRACE, X_OK) != 0) GTEST_SKIP() << "needs strace";
  // The first piece read (64 KiB) ends where an entry ends, so that only the
  // failed read, not a cut entry, can tell that the log goes on.
  constexpr std::size_t PIECE = 65536;
  const std::size_t mine = lay_mine("taro").size();
  const std::size_t head = start().size() + claim(7, 7, 0, "taro").size();
  const std::string pad((PIECE - head) % mine, 'x');
  std::string log = start() + claim(7, 7, 0, "taro", "192.0.2.1", "go" + pad);
  while (log.size() < 2 * PIECE) log += lay_mine("taro");
  site.write_file("bbsd0001.log", log);
  // history.cgi under strace: the log's second read fails.
  site.write_file("faulty-history.cgi", "#!/bin/sh\nexec " + std::string(STRACE) + " -qq -o /dev/null -P " +
                                            site.path("bbsd0001.log") +
                                            " -e trace=pread64 -e inject=pread64:error=EIO:when=2 " +
                                            HISTORY_CGI_PATH + "\n");
  const std::string faulty = site.path("faulty-history.cgi");
  ASSERT_EQ(::chmod(faulty.c_str(), 0755), 0);
  const std::string cut = std::string(H_STOPPED_AT) + H_F_CUT_SHORT;
  for (const char* query : {"log=1&game=0", "log=1"}) {
    SCOPED_TRACE(query);
    const CgiResult r = site.run(CgiSite::get_env(query), {}, faulty.c_str());
    const std::string page = history_body(r);
    EXPECT_NE(page.find(cut), std::string::npos) << page.substr(0, 1500);
    EXPECT_EQ(r.err, "history.cgi: game 1: bbs data read : Input/output error\n");
  }
}

TEST_F(DamagedLog, CurrentBoardThatTheLogDoesNotExplainIsNamed) {
  site.write_file("bbsd0001.log", start() + claim(7, 7, 0, "taro"));
  std::string page = replay();
  EXPECT_NE(page.find(H_CHECK_BOARD_OK), std::string::npos);
  load();
  cell(2, 3) = 2;  // hana owns a cell that no entry gave her
  cell(9, 9) = -2; // a hidden mine stands for an empty cell: no difference
  save();
  page = replay();
  EXPECT_NE(page.find(std::string(H_CHECK_BOARD_DIFFERS) + " (3,4)"), std::string::npos) << page.substr(0, 1500);
}

TEST_F(DamagedLog, MarkupInALogShowsAsTextAndTheHostNever) {
  const std::string name = "<script>alert(1)</script>";
  site.write_file("bbsd0001.log", start() + claim(7, 7, 0, "taro") +
                                      claim(5, 8, 0, name, "secret-host.example", "</script><b>x") +
                                      lay_mine(name) + step_on(6, 6, name, "taro"));
  for (const std::string query : {"log=1", "log=1&game=0", "log=1&game=0&move=3"}) {
    SCOPED_TRACE(query);
    const std::string page = replay(nullptr, query);
    EXPECT_EQ(page.find("<script>alert"), std::string::npos);
    EXPECT_EQ(page.find("<b>x"), std::string::npos);
    EXPECT_EQ(page.find("secret-host"), std::string::npos);
    EXPECT_EQ(page.find("192.0.2.1"), std::string::npos);
  }
  const std::string page = replay();
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  // In the script data the name cannot close the element.
  const std::size_t data = page.find("<script id=\"replay-data\"");
  ASSERT_NE(data, std::string::npos);
  const std::size_t close = page.find("</script>", data);
  EXPECT_EQ(page.find("</script>", close + 1), std::string::npos) << "a second </script> after the data";
  EXPECT_NE(page.find("\\u003cscript\\u003ealert(1)\\u003c/script\\u003e", data), std::string::npos);
}

// The script redraws names from its data: each must read there as the page
// shows it. A reference that the page shows as its character goes as that
// character; one that the page escapes stays text.
TEST_F(DamagedLog, ScriptDataNamesReadAsThePageShowsThem) {
  struct NameCase {
    std::string name;
    std::string on_page;    // in the standings and in the cell's alt text
    std::string in_script;  // the JSON string's contents
  };
  const NameCase cases[] = {
      {euc(u8"ゆき") + "&#128512;", euc(u8"ゆき") + "&#128512;", euc(u8"ゆき") + "\\ud83d\\ude00"},
      {"a&#x263A;b&#9731;", "a&#x263A;b&#9731;", "a\\u263ab\\u2603"},
      {"&#x3C;b&#62;", "&#x3C;b&#62;", "\\u003cb\\u003e"},  // shown as "<b>", as text
      // Named references, which the game's ranking shows as their characters.
      {"p&hearts;&zwj;x&amp", "p&hearts;&zwj;x&amp", "p\\u2665\\u200dx\\u0026"},
      {"&NotEqualTilde;&bogus;", "&NotEqualTilde;&amp;bogus;", "\\u2242\\u0338\\u0026bogus;"},
      {"n&#0;&#xD800;&#1114112;&#12", "n&amp;#0;&amp;#xD800;&amp;#1114112;&amp;#12",
       "n\\u0026#0;\\u0026#xD800;\\u0026#1114112;\\u0026#12"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    site.write_file("bbsd0001.log", start() + claim(7, 7, 0, "taro") + claim(5, 8, 0, c.name));
    const std::string page = replay();
    EXPECT_NE(page.find("<td><bdi>" + c.on_page + "</bdi></td>"), std::string::npos) << "standings";
    EXPECT_NE(page.find(" &#x2068;" + c.on_page + "&#x2069;\""), std::string::npos) << "alt text of its cell";
    const std::size_t data = page.find("<script id=\"replay-data\"");
    ASSERT_NE(data, std::string::npos);
    EXPECT_NE(page.find("\"names\":[\"taro\",\"" + c.in_script + "\"]", data), std::string::npos)
        << page.substr(data, 300);
  }
}

// A name, a comment or a time of the log may carry a bidirectional control
// as a reference, which the pages keep: every such text stands isolated,
// in <bdi> in element content and between U+2068 and U+2069 in an
// attribute, so that none reorders what stands around it.
TEST_F(DamagedLog, EveryTextOfTheLogStandsIsolated) {
  const std::string rlo = "&#8238;", lri = "&#x2066;";
  const std::string name = rlo + "ih" + lri, other = "x" + rlo;
  const std::string log = "---------------------------------\n2026/12/01" + rlo + euc(u8" ゲーム開始") +
                          "\n---------------------------------\n" + claim(7, 7, 0, "taro", "192.0.2.1", rlo + "c") +
                          claim(9, 7, 0, name) + lay_mine(name) + claim(9, 9, 0, other) + step_on(8, 7, name, "taro");
  site.write_file("bbsd0001.log", log);
  // Each reference must be inside an open <bdi>, or inside an open isolate in an attribute.
  const auto expect_isolated = [&](const std::string& page, const std::string& mark) {
    const std::size_t end = page.find("<script id=\"replay-data\"");
    int found = 0;
    for (std::size_t at = page.find(mark); at < end; at = page.find(mark, at + 1)) {
      ++found;
      const std::size_t open = page.rfind("<bdi>", at), close = page.rfind("</bdi>", at);
      const std::size_t fsi = page.rfind("&#x2068;", at), pdi = page.rfind("&#x2069;", at);
      const bool in_bdi = open != std::string::npos && (close == std::string::npos || close < open);
      const bool in_isolate = fsi != std::string::npos && (pdi == std::string::npos || pdi < fsi) &&
                              page.rfind('"', at) > page.rfind('>', at);
      EXPECT_TRUE(in_bdi || in_isolate) << page.substr(at < 120 ? 0 : at - 120, 200);
    }
    EXPECT_GT(found, 0) << "the page shows the text";
  };
  for (const std::string query : {"log=1", "log=1&game=0", "log=1&game=0&move=2", "log=1&game=0&move=5"}) {
    SCOPED_TRACE(query);
    const std::string page = replay(nullptr, query);
    EXPECT_EQ(page.find(H_STOPPED_AT), std::string::npos) << page.substr(0, 1500);
    expect_isolated(page, rlo);
    if (query != "log=1") expect_isolated(page, lri);
  }
  // In element content each text is one <bdi> of its own.
  const std::string page = replay();
  EXPECT_NE(page.find("<bdi>" + name + "</bdi>"), std::string::npos);
  EXPECT_NE(page.find("<bdi>" + rlo + "c</bdi>"), std::string::npos);
  const std::string step = replay(nullptr, "log=1&game=0&move=3");
  EXPECT_NE(step.find(std::string("alt=\"9") + H_COL + "7" + H_ROW + " &#x2068;" + name + "&#x2069;\""),
            std::string::npos)
      << "the cell (9,7) is the name's";
}

// The parser is pure over bytes: fed one byte at a time it finds what it
// finds in one piece.
TEST(LogParserPieces, ByteByByteGivesTheSameEntries) {
  const std::string log = start() + claim(7, 7, 0, "taro", "h", euc(u8"コメント")) + lay_mine("taro") +
                          step_on(6, 6, "taro", euc(u8"花子")) + end();
  auto entries = [](auto feed) {
    std::vector<std::string> seen;
    LogParser parser([&](const LogEntry& e) {
      seen.push_back(std::to_string(e.number) + ":" + std::to_string(static_cast<int>(e.kind)) + ":" +
                     std::string(e.mover) + ":" + std::string(e.owner) + ":" + std::string(e.comment) + ":" +
                     std::to_string(e.x) + "," + std::to_string(e.y));
    });
    feed(parser);
    parser.finish();
    return seen;
  };
  const auto whole = entries([&](LogParser& p) { p.feed(log); });
  const auto bytes = entries([&](LogParser& p) {
    for (char c : log) p.feed(std::string_view(&c, 1));
  });
  EXPECT_EQ(whole, bytes);
  ASSERT_EQ(whole.size(), 5u);
  EXPECT_EQ(whole[3], "4:" + std::to_string(static_cast<int>(EntryKind::claim_mine)) + ":" + euc(u8"花子") +
                          ":taro:oops:5,5");
}

}  // namespace
