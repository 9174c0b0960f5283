// The history's log parser and replay on any bytes. The first byte picks
// the size of the pieces the rest is fed in (1 to 256 bytes) and the blast
// range (1 to 8). The checks:
// - the entries are the same whatever the pieces;
// - entries are numbered 1, 2, ... and none follows a damaged one;
// - a move names a mover, a cell on the board or none, a blast an owner;
// - the replayed board only ever holds the codes that play writes, and a
//   step that cannot be followed leaves the board as the step before it.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "history/log_entry.h"
#include "history/replay.h"

namespace {

std::string describe(const LogEntry& e) {
  std::string s = std::to_string(e.number) + "/" + std::to_string(static_cast<int>(e.kind)) + "/" +
                  std::to_string(static_cast<int>(e.damage)) + "/" + std::to_string(e.x) + "," +
                  std::to_string(e.y) + "/" + std::to_string(e.count) + "/";
  s.append(e.time).append("|").append(e.mover).append("|").append(e.owner).append("|").append(e.comment);
  return s;
}

bool is_move(EntryKind k) { return k != EntryKind::start && k != EntryKind::end && k != EntryKind::damaged; }

void check_entry(const LogEntry& e, std::size_t expected_number, bool after_damage) {
  FUZZ_CHECK(!after_damage);
  FUZZ_CHECK(e.number == expected_number);
  if (is_move(e.kind)) {
    FUZZ_CHECK(!e.mover.empty());
    FUZZ_CHECK((e.x == -1 && e.y == -1) || (on_board(e.x, e.y)));
    FUZZ_CHECK((e.kind == EntryKind::lay_mine) == (e.x == -1));
    const bool blast = e.kind == EntryKind::claim_mine || e.kind == EntryKind::lay_on_mine;
    FUZZ_CHECK(blast == !e.owner.empty());
  }
}

bool played_code(int c) { return c == CELL_EMPTY || c == CELL_START || c == CELL_CRATER || (c >= 1 && c <= MAX_PLAYERS); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0];
  const int range = 1 + data[0] % 8;
  const std::string_view log(reinterpret_cast<const char*>(data + 1), size - 1);

  std::vector<std::string> whole;
  Replay replay(range);
  bool damaged = false;
  parse_log(log, [&](const LogEntry& e) {
    check_entry(e, whole.size() + 1, damaged);
    damaged = e.kind == EntryKind::damaged;
    whole.push_back(describe(e));
    // Every reading of a mover line is the line, split at one of its 「; the
    // first is the entry's own, any other's name fits a name's field.
    if (!e.mover.empty()) {
      const std::vector<NameReading> readings = name_readings(e);
      FUZZ_CHECK(readings.front().mover == e.mover && readings.front().comment == e.comment);
      FUZZ_CHECK(readings.size() == 1 || !reads_one_way(e));
      for (const NameReading& r : readings)
        FUZZ_CHECK(r.mover.data() == e.mover.data() && r.mover.size() >= e.mover.size() &&
                   (r.mover.size() == e.mover.size() || r.mover.size() <= 32) &&
                   r.comment.data() + r.comment.size() == e.comment.data() + e.comment.size());
    }
    int8_t before[BOARD_CELLS];
    std::memcpy(before, replay.board(), sizeof before);
    ReplayStep step = replay.apply(e);
    for (int i = 0; i < BOARD_CELLS; ++i) FUZZ_CHECK(played_code(replay.board()[i]));
    if (step.fault != ReplayFault::none) FUZZ_CHECK(std::memcmp(before, replay.board(), sizeof before) == 0);
    FUZZ_CHECK(replay.names().size() <= static_cast<std::size_t>(MAX_PLAYERS));
  });

  std::vector<std::string> pieces;
  LogParser parser([&](const LogEntry& e) { pieces.push_back(describe(e)); });
  for (std::size_t at = 0; at < log.size(); at += piece) parser.feed(log.substr(at, piece));
  parser.finish();
  FUZZ_CHECK(pieces == whole);
  return 0;
}
