#pragma once
// What a board cell code means in play. A damaged file can hold any signed
// byte; codes that play never writes (21..99, 102 and above, below -20) are
// dead cells: nobody owns them, nobody may claim them, blasts leave them.

#include "store/game_state.h"

// Owned by the player in slot `code`.
constexpr bool is_player_cell(int code) { return code >= 1 && code <= MAX_PLAYERS; }
// A hidden mine of the player in slot -code.
constexpr bool is_mine_cell(int code) { return code <= -1 && code >= -MAX_PLAYERS; }
// Empty, crater or hidden mine: looks free to a player who wants to claim it.
constexpr bool is_free_for_claim(int code) {
  return code == CELL_EMPTY || code == CELL_CRATER || is_mine_cell(code);
}
