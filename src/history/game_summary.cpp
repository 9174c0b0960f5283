#include "history/game_summary.h"

GameSummary summarize_game(const GameLog& log, int mine_range) {
  GameSummary s;
  Replay replay(mine_range);
  LogParser parser([&](const LogEntry& e) {
    if (s.stop.stopped() || s.stop.note(replay.apply(e), e)) return;
    if (e.kind == EntryKind::start) s.start_time = e.time;
    if (e.kind == EntryKind::end) s.ended = true;
    if (e.kind != EntryKind::start && e.kind != EntryKind::end) {
      ++s.moves;
      s.last_time = e.time;
    }
  });
  (void)stream_game_log(log, parser);  // a cut entry shows as one
  s.names = replay.names();
  s.cells = cells_per_player(replay.board(), s.names.size());
  return s;
}
