#include "history/game_summary.h"

GameSummary summarize_game(const GameLog& log, int mine_range, std::vector<std::string> roster) {
  GameSummary s;
  Replay replay(mine_range, std::move(roster));
  std::size_t last_good = 0;
  LogParser parser([&](const LogEntry& e) {
    if (s.stop.stopped()) return;
    const ReplayStep step = replay.apply(e);
    if (s.stop.note(step, e, replay.readings())) return;
    last_good = e.number;
    if (e.kind == EntryKind::start) s.start_time = e.time;
    if (e.kind == EntryKind::end) s.ended = true;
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
