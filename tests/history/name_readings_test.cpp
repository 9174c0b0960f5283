// Logs of games whose players' names hold 「: a mover line "NAME「COMMENT」"
// may then split in more than one place. Moves are played through game.cgi
// by players put in the data file, as a game of before the names' check
// left them; the history must credit no move to the wrong player, say so
// where a line reads more than one way, and replay a line that reads one way
// whatever its name holds.

#include <ctime>
#include <string>
#include <vector>

#include "hand_made_log.h"
#include "history/log_entry.h"
#include "history_site.h"

namespace {

class NameReadings : public HistorySite {
 protected:
  void SetUp() override {
    HistorySite::SetUp();
    site.write_file("bbsd0001.log", hand_log::start());
  }

  // x and y counted from 1, as the log and the page count them.
  void claim(const std::string& name, int x, int y, const char* comment) {
    const std::string page = play({name, "secret1", 0, std::to_string(x), std::to_string(y), comment});
    ASSERT_EQ(page.substr(0, page.find('\n')), "o_put.html") << page;
  }

  std::string page(const std::string& query) {
    std::string status;
    std::string body = history_body(history(query), &status);
    EXPECT_EQ(status, "200") << query;
    return body;
  }

  // The move list's item of entry n, or "" when the list has none.
  static std::string listed(const std::string& page, int n) {
    const std::size_t at = page.find("<li id=\"m" + std::to_string(n) + "\"");
    if (at == std::string::npos) return "";
    return page.substr(at, page.find("</li>", at) - at);
  }

  // The list's standings line of a name: "<bdi>NAME</bdi> <span class="cells">N...".
  static std::string cells_of(const std::string& list, const std::string& name) {
    const std::string at = "<bdi>" + name + "</bdi> <span class=\"cells\">";
    const std::size_t p = list.find(at);
    if (p == std::string::npos) return "-";
    return list.substr(p + at.size(), list.find('<', p + at.size()) - p - at.size());
  }

  static std::string bdi(const std::string& s) { return "<bdi>" + s + "</bdi>"; }
  static std::string cells(int n) { return std::to_string(n) + H_CELLS_UNIT; }

  const std::string open = euc(u8"「");
};

// A name that opens with 「 reads one way: the replay goes on past it.
TEST_F(NameReadings, ANameThatOpensWithTheBracketReplaysToTheEnd) {
  const std::string breaker = open + "breaker";
  add_player(breaker);
  add_player("p01");
  save();
  claim(breaker, 7, 7, "c");
  claim("p01", 7, 9, "d");
  for (const char* query : {"log=1&game=0", "log=1&game=1"}) {
    SCOPED_TRACE(query);
    if (std::string(query).ends_with("1")) site.write_file("bbsd0001.log.1", log());
    const std::string replay = page(query);
    EXPECT_EQ(replay.find("check bad"), std::string::npos) << replay.substr(0, 2000);
    EXPECT_NE(listed(replay, 2).find(bdi(breaker) + " (7,7) "), std::string::npos) << listed(replay, 2);
    EXPECT_NE(listed(replay, 3).find(bdi("p01") + " (7,9) "), std::string::npos) << listed(replay, 3);
  }
  EXPECT_NE(page("log=1&game=0").find(H_CHECK_BOARD_OK), std::string::npos);
  const std::string list = page("log=1");
  EXPECT_EQ(list.find("check bad"), std::string::npos);
  EXPECT_EQ(cells_of(list, breaker), cells(1));
  EXPECT_EQ(cells_of(list, "p01"), cells(1));
}

// "p01「x" beside "p01": its claim reads as p01's too, and both readings
// check out by the rules. The history credits it to neither: the replay
// stops there and names both readings.
TEST_F(NameReadings, AClaimThatTwoPlayersCouldHaveMadeIsCreditedToNeither) {
  const std::string twin = "p01" + open + "x";
  add_player("p01");
  add_player(twin);
  save();
  claim("p01", 7, 7, "a");
  claim(twin, 7, 9, "c");
  const std::string stop = std::string("3") + H_STOPPED_AT + H_F_TWO_READINGS + bdi("p01") + H_READINGS_OR +
                           bdi(twin) + H_READINGS_END;
  for (const char* which : {"0", "1"}) {
    SCOPED_TRACE(which);
    site.write_file("bbsd0001.log.1", log());
    const std::string replay = page(std::string("log=1&game=") + which);
    EXPECT_NE(replay.find(stop), std::string::npos) << replay.substr(0, 2000);
    EXPECT_NE(listed(replay, 2), "");
    EXPECT_EQ(listed(replay, 3), "");
  }
  // The list counts no cell of the claim for p01 (nor for the other).
  const std::string list = page("log=1");
  EXPECT_NE(list.find(stop), std::string::npos);
  EXPECT_EQ(cells_of(list, "p01"), cells(1)) << list;
}

// Where only one reading gives the logged capture count, the replay takes it,
// goes on, and notes at the step and in the move list that the line reads
// more ways. In the current game a reading whose name is nobody's in the
// data file is no reading: a comment of hana's that holds 「 reads one way.
TEST_F(NameReadings, TheOneReadingThatChecksOutIsTakenAndNoted) {
  const std::string twin = "p01" + open + "x";
  add_player("p01");
  add_player("hana");
  add_player(twin);
  save();
  claim("p01", 7, 7, "a");
  claim("hana", 7, 8, "b");
  claim(twin, 7, 9, "c");  // as p01's it would capture hana's (7,8)
  load();
  player_table[2].next_turn = static_cast<int32_t>(std::time(nullptr) - 60);
  save();
  const std::string quoted = "x" + open + "c" + euc(u8"」");
  claim("hana", 9, 9, quoted.c_str());
  const std::string note = std::string(H_NOTE_READINGS) + bdi("p01") + H_READINGS_OR + bdi(twin) + H_NOTE_TAKEN;
  site.write_file("bbsd0001.log.1", log());
  for (const char* which : {"0", "1"}) {
    SCOPED_TRACE(which);
    const std::string replay = page(std::string("log=1&game=") + which);
    const std::string item = listed(replay, 4);
    EXPECT_NE(item.find(bdi(twin) + " (7,9) "), std::string::npos) << item;
    EXPECT_NE(item.find(bdi("c")), std::string::npos) << item;
    EXPECT_NE(item.find(note), std::string::npos) << item;
    EXPECT_EQ(listed(replay, 3).find(H_NOTE_READINGS), std::string::npos);
    const std::string step = page(std::string("log=1&game=") + which + "&move=4");
    const std::size_t text = step.find("id=\"step-text\"");
    EXPECT_LT(step.find(note, text), step.find("</p>", text)) << step.substr(text, 600);
  }
  const std::string current = page("log=1&game=0");
  EXPECT_EQ(current.find("check bad"), std::string::npos) << current.substr(0, 3000);
  EXPECT_NE(current.find(H_CHECK_BOARD_OK), std::string::npos);
  EXPECT_NE(listed(current, 5).find(bdi("hana") + " (9,9) "), std::string::npos) << listed(current, 5);
  EXPECT_NE(listed(current, 5).find(bdi(quoted)), std::string::npos);
  EXPECT_EQ(listed(current, 5).find(H_NOTE_READINGS), std::string::npos);
  // The script's steps read the lines alike: hana (slot 2) takes the start cell (9,9).
  EXPECT_NE(current.find("\n[128,0,128,100,2]"), std::string::npos);
  const std::string list = page("log=1");
  EXPECT_EQ(cells_of(list, "p01"), cells(1)) << list;
  EXPECT_EQ(cells_of(list, twin), cells(1));
  EXPECT_EQ(cells_of(list, "hana"), cells(2));
  // An archive knows no roster: "hana「x" could have made the last claim as
  // well as hana, and the replay stops there rather than guess.
  const std::string archive = page("log=1&game=1");
  EXPECT_NE(archive.find(std::string("5") + H_STOPPED_AT + H_F_TWO_READINGS + bdi("hana") + H_READINGS_OR +
                         bdi("hana" + open + "x") + H_READINGS_END),
            std::string::npos);
}

// The ways a mover line splits, read from the parser's own entries.
TEST(NameReadingsOfALine, EveryLaterBracketOfTheCommentWhileTheNameFits) {
  const std::string o = euc(u8"「"), c = euc(u8"」");
  struct LineCase {
    const char* what;
    std::string line;
    std::vector<std::string> movers;  // empty: no entry
  };
  const std::string long_name(28, 'n');
  const LineCase cases[] = {
      {"plain", "p01" + o + "go" + c, {"p01"}},
      {"a name that opens with the bracket", o + "b" + o + "go" + c, {o + "b"}},
      {"a bracket in the comment", "p01" + o + "x" + o + "y" + c + c, {"p01", "p01" + o + "x"}},
      {"two in the comment", "a" + o + "b" + o + "c" + o + "d" + c, {"a", "a" + o + "b", "a" + o + "b" + o + "c"}},
      {"a name past 32 bytes is none", long_name + o + "ab" + o + "c" + c, {long_name, long_name + o + "ab"}},
      {"the bracket's bytes across two characters", "p01" + o + "\xb0\xa1\xd6\xa1" + c, {"p01"}},
      {"only the bracket", o + o + c, {o}},
      {"no name", o + "go" + c, {}},
  };
  for (const LineCase& t : cases) {
    SCOPED_TRACE(t.what);
    const std::string log = hand_log::start() + "\n12/01 21:05 x:07 y:07 " + euc(u8"奪取:") + "00  host : h\n" + t.line + "\n";
    std::vector<std::string> movers;
    bool damaged = false;
    parse_log(log, [&](const LogEntry& e) {
      if (e.kind == EntryKind::damaged) damaged = true;
      if (e.kind != EntryKind::claim) return;
      for (const NameReading& r : name_readings(e)) {
        movers.emplace_back(r.mover);
        const std::string whole = std::string(r.mover) + o + std::string(r.comment) + c;
        EXPECT_EQ(whole, t.line) << "a reading covers the line";
      }
      EXPECT_EQ(reads_one_way(e), movers.size() == 1);
    });
    EXPECT_EQ(movers, t.movers);
    EXPECT_EQ(damaged, t.movers.empty());
  }
}

}  // namespace
