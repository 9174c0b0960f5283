/*
 * Replays a log as the parser hands over its entries and gathers the totals up to the first fault.
 * When that fault may come from a wrong blast range, the whole log is streamed again for each
 * candidate range until one runs through without a stop. A search that finds nothing therefore
 * costs a full set of passes, and the log must stay open throughout.
 */
#include "history/game_summary.h"

#include <algorithm>

GameSummary summarize_game(const GameLog& log, int mine_range, std::vector<std::string> roster) {
  GameSummary s;
  s.mine_range = mine_range;
  Replay replay(mine_range, std::move(roster));
  std::size_t last_good = 0;
  LogParser parser([&](const LogEntry& e) {
    // Entries that still arrive after a stop are ignored, so the totals and the board stay as the
    // last good step left them.
    if (s.stop.stopped()) return;
    const ReplayStep step = replay.apply(e);
    if (s.stop.note(step, e, replay.readings())) return;
    // A failed read is reported one past this: if entry 12 was the last good one, the stop names
    // entry 13. A fault the replay met earlier is kept instead.
    last_good = e.number;
    if (e.kind == EntryKind::start) s.start_time = e.time;
    if (e.kind == EntryKind::end) {
      s.ended = true;
      s.winners = winners_of(replay.names(), cells_per_player(replay.board(), replay.names().size()));
    }
    if (e.kind != EntryKind::start && e.kind != EntryKind::end) {
      ++s.moves;
      s.last_time = e.time;
    }
  });
  // A read that fails leaves the log cut short, as the replay page says too.
  if (stream_game_log_noting_faults(log, parser) && !s.stop.stopped())
    s.stop = {last_good + 1, ReplayFault::damaged, DamageKind::cut_short, 0, {}};
  s.names = replay.names();
  s.cells = cells_per_player(replay.board(), s.names.size());
  return s;
}

bool range_may_explain(const ReplayStop& stop) {
  switch (stop.fault) {
    case ReplayFault::not_claimable:
    case ReplayFault::not_minable:
    case ReplayFault::no_own_cell:
    case ReplayFault::count_differs:
    case ReplayFault::two_readings:
      return true;
    // The remaining faults do not depend on how far a blast reaches, so no search is made for
    // them.
    default:
      return false;
  }
}

namespace {

// The first other range under which the whole log checks out, with its summary.
bool other_range(const GameLog& log, int current, GameSummary& found) {
  // With a current range of 3 this tries 1, 2, 4 and so on up to 8; the lowest that fits wins.
  for (int range = 1; range <= MINE_RANGE_MAX; ++range) {
    if (range == current) continue;
    GameSummary s = summarize_game(log, range);
    if (!s.stop.stopped()) {
      found = std::move(s);
      return true;
    }
  }
  return false;
}

}  // namespace

GameSummary summarize_archive(const GameLog& log, int current) {
  GameSummary s = summarize_game(log, current);
  // other_range writes to s only on success, so a vain search leaves the summary under the current
  // range, with its stop.
  if (range_may_explain(s.stop)) (void)other_range(log, current, s);
  return s;
}

int range_played(const GameLog& log, int current, const ReplayStop& stop) {
  GameSummary found;
  if (range_may_explain(stop) && other_range(log, current, found)) return found.mine_range;
  return current;
}

std::vector<std::string> winners_of(const std::vector<std::string>& names, const std::vector<int>& cells) {
  std::vector<std::string> w;
  // max_element on an empty vector gives end(), which must not be dereferenced.
  if (cells.empty()) return w;
  const int most = *std::max_element(cells.begin(), cells.end());
  for (std::size_t i = 0; i < names.size() && i < cells.size(); ++i)
    if (cells[i] == most) w.push_back(names[i]);
  return w;
}
