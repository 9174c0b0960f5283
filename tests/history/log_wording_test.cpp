// The game's writers and the history's parser agree on every entry: what
// move_entry and the start and end entries write reads back, field for
// field, as what was written. Owners' names that open with another kind's
// words are read as names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/move_log.h"
#include "history/log_entry.h"
#include "store/log_format.h"
#include "support/japanese_text.h"

namespace {

// What the parser gave, copied out of its buffers.
struct Read {
  EntryKind kind;
  std::string time;
  // Cells count from 0, and x and y are both -1 where the entry gives no cell, as for the start
  // and the end; count stays 0 outside plain claims.
  int x, y, count;
  std::string mover, owner, comment;
};

// Entries are kept in the order the parser reports them, so the test can match them by index with
// what it wrote.
std::vector<Read> read_all(const std::string& log) {
  std::vector<Read> entries;
  parse_log(log, [&](const LogEntry& e) {
    entries.push_back({e.kind, std::string(e.time), e.x, e.y, e.count, std::string(e.mover),
                       std::string(e.owner), std::string(e.comment)});
  });
  return entries;
}

TEST(LogWording, EveryEntryTheGameWritesReadsBackAsWritten) {
  const struct {
    MoveEvent event;
    // Goes into move_entry and is also the count expected back, so rows of other kinds hold 0.
    int captured;
    std::string owner;
    EntryKind kind;
  } moves[] = {
      {MoveEvent::claim, 7, "", EntryKind::claim},
      {MoveEvent::claim, 123, "", EntryKind::claim},
      {MoveEvent::claim, 0, "", EntryKind::claim},
      {MoveEvent::claim_own_mine, 0, "", EntryKind::claim_own_mine},
      {MoveEvent::claim_mine, 0, euc("花子"), EntryKind::claim_mine},
      {MoveEvent::lay_mine, 0, "", EntryKind::lay_mine},
      {MoveEvent::lay_on_own_mine, 0, "", EntryKind::lay_on_own_mine},
      {MoveEvent::lay_on_mine, 0, euc("花子"), EntryKind::lay_on_mine},
      // Owners whose names open with the words of another kind.
      {MoveEvent::claim_mine, 0, euc("自爆 花子"), EntryKind::claim_mine},
      {MoveEvent::claim_mine, 0, euc("奪取:12"), EntryKind::claim_mine},
      {MoveEvent::claim_mine, 0, euc("自分の地雷で自爆"), EntryKind::claim_mine},
      {MoveEvent::claim_mine, 0, euc("地雷を設置"), EntryKind::claim_mine},
      {MoveEvent::lay_on_mine, 0, euc("自爆 花子"), EntryKind::lay_on_mine},
      {MoveEvent::lay_on_mine, 0, euc("自分の地雷で自爆"), EntryKind::lay_on_mine},
  };
  const std::string start_date = "2026/12/01(Tue) 21:00";
  // The entry functions return text without its line end, so a newline is added after each entry
  // here.
  std::string log = log_format::start_entry(start_date) + "\n";
  std::vector<Read> expected{{EntryKind::start, start_date, -1, -1, 0, "", "", ""}};
  for (std::size_t i = 0; i < std::size(moves); ++i) {
    const auto& c = moves[i];
    MoveLogContext m;
    // The 14 rows keep both fields two digits wide: i = 9 wraps to day 01, and the last, i = 13,
    // gives "12/05 21:23".
    m.time = "12/0" + std::to_string(1 + i % 9) + " 21:" + std::to_string(10 + i);
    m.x = static_cast<unsigned>(1 + i % 15);
    // y falls while x rises, so swapped coordinates would show in each row but i = 7, where both
    // are 8.
    m.y = static_cast<unsigned>(15 - i % 15);
    m.host = "192.0.2." + std::to_string(i);
    m.mover = euc("太郎") + std::to_string(i);
    // Odd rows write an empty comment, which must read back empty too.
    m.comment = i % 2 == 0 ? euc("よろしく") : "";
    log += move_entry(c.event, m, {c.captured, c.owner}) + "\n";
    // A laid mine's entry must read back without a cell, although m holds one.
    const bool cell = c.kind != EntryKind::lay_mine;
    // m counts cells from 1 and the parser from 0: row 0 writes (1,15) and expects (0,14).
    expected.push_back({c.kind, m.time, cell ? static_cast<int>(m.x) - 1 : -1,
                        cell ? static_cast<int>(m.y) - 1 : -1, c.captured, m.mover, c.owner, m.comment});
  }
  log += std::string(log_format::END_ENTRY) + "\n";
  expected.push_back({EntryKind::end, "", -1, -1, 0, "", "", ""});

  const std::vector<Read> got = read_all(log);
  // Stops on a mismatch, since the loop below indexes expected by the size of got.
  ASSERT_EQ(got.size(), expected.size()) << log;
  for (std::size_t i = 0; i < got.size(); ++i) {
    const Read &g = got[i], &e = expected[i];
    EXPECT_EQ(static_cast<int>(g.kind), static_cast<int>(e.kind)) << "entry " << i;
    EXPECT_EQ(g.time, e.time) << "entry " << i;
    EXPECT_EQ(g.x, e.x) << "entry " << i;
    EXPECT_EQ(g.y, e.y) << "entry " << i;
    EXPECT_EQ(g.count, e.count) << "entry " << i;
    EXPECT_EQ(g.mover, e.mover) << "entry " << i;
    EXPECT_EQ(g.owner, e.owner) << "entry " << i;
    EXPECT_EQ(g.comment, e.comment) << "entry " << i;
  }
}

}  // namespace
