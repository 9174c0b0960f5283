#pragma once
// The process-wide game state as a process starts: every byte zero but
// max_players, which is 20. Tests that work on the state in memory begin here.

#include "store/game_state.h"

inline void reset_game_state() {
  game_header = GameHeader{};
  game_header.max_players = MAX_PLAYERS;
  for (PlayerRecord& r : player_table) r = PlayerRecord{};
}
