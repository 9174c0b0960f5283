#include "store/game_state.h"

// Before anything is loaded every byte is zero except max_players.
GameHeader game_header = [] {
  GameHeader h{};
  h.max_players = MAX_PLAYERS;
  return h;
}();

PlayerRecord player_table[PLAYER_SLOTS] = {};
