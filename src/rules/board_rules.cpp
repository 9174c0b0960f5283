#include "rules/board_rules.h"

#include <algorithm>
#include <cstdint>

#include "store/cell_code.h"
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

bool can_claim(long long x, long long y, int who) {
  if (!on_board(x, y)) return false;
  const int cx = static_cast<int>(x), cy = static_cast<int>(y);
  int c = board_cell(cx, cy);
  if (c == CELL_START) return true;
  // Owned cells are taken; codes that play never writes are dead cells.
  if (!is_free_for_claim(c)) return false;
  if (who < 0 || who > MAX_PLAYERS) return false;
  // A neighbour of who's opens the claim; so does anybody's, for who = 0
  // (anybody) and for a player who owns no cell. The square is read whole,
  // without a branch per cell: a replay of a long log asks this often.
  bool any_player = false, any_own = false;
  const int x_lo = cx > 0 ? cx - 1 : 0, x_hi = cx < BOARD_SIZE - 1 ? cx + 1 : cx;
  const int y_lo = cy > 0 ? cy - 1 : 0, y_hi = cy < BOARD_SIZE - 1 ? cy + 1 : cy;
  for (int bx = x_lo; bx <= x_hi; ++bx) {
    for (int by = y_lo; by <= y_hi; ++by) {
      const int n = board_cell(bx, by);
      any_player |= is_player_cell(n);
      any_own |= n == who;
    }
  }
  if (who == 0 || player_table[who].score == 0) return any_player;
  return any_own;
}

namespace {

// A blast's new code for every old code, at the inner part of the square
// and at its rim: a table per blast, so that its cells are changed without a
// branch each.
struct BlastCodes {
  int8_t inner[256], rim[256];
  int8_t at(bool in, int8_t old) const { return (in ? inner : rim)[static_cast<uint8_t>(old)]; }
};

BlastCodes blast_codes(int mover, int owner) {
  BlastCodes t;
  for (int i = 0; i < 256; ++i) t.rim[i] = static_cast<int8_t>(static_cast<uint8_t>(i));
  // Craters, mines and codes that play never writes stay as they are.
  t.rim[CELL_EMPTY] = CELL_CRATER;
  std::copy(std::begin(t.rim), std::end(t.rim), std::begin(t.inner));
  // Other players' cells and start cells turn into craters inside the rim.
  for (int p = 1; p <= MAX_PLAYERS; ++p) t.inner[p] = CELL_CRATER;
  t.inner[CELL_START] = CELL_CRATER;
  if (is_player_cell(owner)) t.inner[owner] = t.rim[owner] = static_cast<int8_t>(owner);
  if (is_player_cell(mover)) {
    // With no valid owner to hand them to, the mover's cells become craters.
    const int8_t to = owner != mover && is_player_cell(owner) ? static_cast<int8_t>(owner) : CELL_CRATER;
    t.inner[mover] = t.rim[mover] = to;
  }
  return t;
}

}  // namespace

void explode(int mover, int owner, int x, int y) {
  // Any stored range, however damaged, visits only the on-board part of its square.
  const int64_t range = game_header.mine_range;
  // A negative range leaves the square empty (lo above hi).
  const auto lo = [range](int at) { return static_cast<int>(std::clamp<int64_t>(at - range, 0, BOARD_SIZE)); };
  const auto hi = [range](int at) { return static_cast<int>(std::clamp<int64_t>(at + range, -1, BOARD_SIZE - 1)); };
  const int x_lo = lo(x), x_hi = hi(x), y_lo = lo(y), y_hi = hi(y);
  const BlastCodes codes = blast_codes(mover, owner);
  for (int by = y_lo; by <= y_hi; ++by) {
    for (int bx = x_lo; bx <= x_hi; ++bx) {
      const int64_t dx = bx - x, dy = by - y;
      const bool inner = (dx < 0 ? -dx : dx) < range && (dy < 0 ? -dy : dy) < range;
      int8_t& cell = board_cell(bx, by);
      cell = codes.at(inner, cell);
    }
  }
  place_start_cells();
}
