/*
 * Pushes a log's bytes through a parser piece by piece, so the parser's callbacks run while
 * stream_game_log is still reading.
 */
#include "history/game_logs.h"

#include "io/operator_line.h"

LogOpening open_game_log(uint32_t game, int which) {
  LogOpening opening;
  opening.error = open_log_to_read(game, which, opening.log);
  return opening;
}

void close_game_log(GameLog& log) { close_log(log); }

StoreError stream_game_log(const GameLog& log, LogParser& parser) {
  const StoreError e = read_log_pieces(log, [&](std::string_view piece) {
    parser.feed(piece);
    return !parser.stopped();
  });
  // Runs after a failed read or an early stop too, so the parser is finished whichever way the
  // loop ended.
  parser.finish();
  return e;
}

StoreError stream_game_log_noting_faults(const GameLog& log, LogParser& parser) {
  const StoreError e = stream_game_log(log, parser);
  if (e) write_operator_line(store_step_text(e.step), e.error);
  return e;
}
