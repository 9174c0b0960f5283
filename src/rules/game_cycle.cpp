#include "rules/game_cycle.h"

#include <string>

#include "rules/board_rules.h"
#include "store/stored_time.h"
#include "io/time_text.h"
#include "store/game_log.h"
#include "store/game_state.h"
#include "store/log_format.h"

namespace {

// The settings never allow a shorter period; a damaged file may hold 0 or less.
constexpr int64_t MIN_RESTART_SECONDS = 60;

void clear_player(PlayerRecord& p) {
  // The comment and the stored reminder and password times stay;
  // registration writes the comment and clears the times.
  set_field_text(p.name, "");
  set_field_text(p.password, "");
  set_field_text(p.mail, "");
  p.icon = 0;
  p.score = 0;
  p.last_turn = 0;
  p.next_turn = 0;
  p.mines_left = 0;
  p.mines_buried = 0;
}

int64_t restart_period() {
  int64_t r = game_header.restart_seconds;
  return r > 0 ? r : MIN_RESTART_SECONDS;
}

}  // namespace

void start_game(uint32_t game, int64_t now) {
  for (int slot = 1; slot <= MAX_PLAYERS; ++slot) clear_player(player_table[slot]);
  clear_board();
  game_header.player_count = 0;
  game_header.last_update = to_stored_time(now);
  // The entry names the start of the game being prepared, not the present.
  start_new_log(log_format::start_entry(local_time_text(game_header.next_start, DATE_MINUTES)), game);
}

void end_game(uint32_t game, int64_t now) {
  const int64_t start = game_header.start_time;
  const int64_t period = restart_period();
  // From now + turn at or after start: the first grid point strictly after it.
  const int64_t k = (now + game_header.turn_seconds - start) / period;
  game_header.next_start = to_stored_time(start + period * (k + 1));
  game_header.last_update = to_stored_time(start + game_header.end_seconds);
  // No log ends with an end entry when a game ends, but where a request
  // that ended it was killed before its save.
  append_log_unless_last(log_format::END_ENTRY, game);
}
