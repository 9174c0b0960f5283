#include "history/game_summary.h"

GameSummary summarize_game(const GameLog& log, int mine_range) {
  GameSummary s;
  Replay replay(mine_range);
  LogParser parser([&](const LogEntry& e) {
    if (s.stop.stopped() || s.stop.note(replay.apply(e), e)) return;
    ++s.entries;
    if (e.kind == EntryKind::start) s.start_time = e.time;
    if (e.kind == EntryKind::end) s.ended = true;
    if (e.kind != EntryKind::start && e.kind != EntryKind::end) {
      ++s.moves;
      s.last_time = e.time;
    }
  });
  s.read_failed = !stream_game_log(log, parser);
  s.names = replay.names();
  for (std::size_t i = 0; i < s.names.size(); ++i) s.cells.push_back(replay.cells_of(static_cast<int>(i) + 1));
  return s;
}
