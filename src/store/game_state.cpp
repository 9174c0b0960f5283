/*
 * Holds the process's only game state, constant-initialized before any dynamic initializer runs.
 */
#include "store/game_state.h"

constinit GameHeader game_header = initial_game_header();

constinit PlayerRecord player_table[PLAYER_SLOTS] = {};

void reset_game_state() {
  game_header = initial_game_header();
  for (PlayerRecord& p : player_table) p = PlayerRecord{};
}
