#include "game/board_rules.h"

#include <algorithm>
#include <cstdint>

#include "game/cell_code.h"
#include "store/game_state.h"

const BoardPosition START_POSITIONS[8] = {{6, 6}, {6, 8}, {8, 6}, {8, 8},
                                          {4, 7}, {10, 7}, {7, 4}, {7, 10}};

void clear_board() {
  std::fill(std::begin(game_header.map), std::end(game_header.map), CELL_EMPTY);
  place_start_cells();
}

void place_start_cells() {
  for (const BoardPosition& p : START_POSITIONS) {
    int8_t& cell = board_cell(p.x, p.y);
    if (cell == CELL_EMPTY || cell == CELL_CRATER) cell = CELL_START;
  }
}

bool board_full() {
  for (int8_t cell : game_header.map) {
    if (cell == CELL_EMPTY || cell == CELL_CRATER || cell == CELL_START) return false;
  }
  return true;
}

void recount_scores() {
  // The count is held to the table, whatever memory says.
  int players = std::clamp(registered_players(), 0, MAX_PLAYERS);
  for (int slot = 0; slot <= players; ++slot) player_table[slot].score = 0;
  for (int8_t cell : game_header.map) {
    if (cell >= 1 && cell <= players) ++player_table[cell].score;
  }
}

namespace {

// Does the neighbour code `c` let `who` claim next to it.
bool opens_claim(int c, int who) {
  if (!is_player_cell(c)) return false;
  if (who == 0) return true;
  return c == who || player_table[who].score == 0;
}

}  // namespace

bool can_claim(long long x, long long y, int who) {
  if (!on_board(x, y)) return false;
  int c = board_cell(static_cast<int>(x), static_cast<int>(y));
  if (c == CELL_START) return true;
  // Owned cells are taken; codes that play never writes are dead cells.
  if (!is_free_for_claim(c)) return false;
  if (who < 0 || who > MAX_PLAYERS) return false;
  for (long long bx = x - 1; bx <= x + 1; ++bx) {
    for (long long by = y - 1; by <= y + 1; ++by) {
      if (!on_board(bx, by)) continue;
      if (opens_claim(board_cell(static_cast<int>(bx), static_cast<int>(by)), who)) return true;
    }
  }
  return false;
}

namespace {

// The new code of one cell of a blast square, from its old code alone.
int8_t blasted(int8_t old, bool inner, int mover, int owner) {
  if (old == CELL_EMPTY) return CELL_CRATER;
  if (is_player_cell(old)) {
    if (old == mover) {
      // With no valid owner to hand them to, the mover's cells become craters.
      return owner != mover && is_player_cell(owner) ? static_cast<int8_t>(owner) : CELL_CRATER;
    }
    if (old == owner) return old;
    return inner ? static_cast<int8_t>(CELL_CRATER) : old;
  }
  if (old == CELL_START) return inner ? static_cast<int8_t>(CELL_CRATER) : old;
  return old;  // craters, mines and codes that play never writes
}

}  // namespace

void explode(int mover, int owner, int x, int y) {
  // Any stored range, however damaged, visits only the on-board part of its square.
  const int64_t range = game_header.mine_range;
  const int64_t x_lo = std::max<int64_t>(0, x - range), x_hi = std::min<int64_t>(BOARD_SIZE - 1, x + range);
  const int64_t y_lo = std::max<int64_t>(0, y - range), y_hi = std::min<int64_t>(BOARD_SIZE - 1, y + range);
  for (int64_t by = y_lo; by <= y_hi; ++by) {
    for (int64_t bx = x_lo; bx <= x_hi; ++bx) {
      int64_t dx = bx - x, dy = by - y;
      bool inner = (dx < 0 ? -dx : dx) < range && (dy < 0 ? -dy : dy) < range;
      int8_t& cell = board_cell(static_cast<int>(bx), static_cast<int>(by));
      cell = blasted(cell, inner, mover, owner);
    }
  }
  place_start_cells();
}
