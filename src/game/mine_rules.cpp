#include "game/mine_rules.h"

#include "store/cell_code.h"
#include "store/game_state.h"

namespace {

// A player's own mines are not own cells.
bool touches_own_cell(int x, int y, int who) {
  for (int nx = x - 1; nx <= x + 1; ++nx) {
    for (int ny = y - 1; ny <= y + 1; ++ny) {
      if (on_board(nx, ny) && board_cell(nx, ny) == who) return true;
    }
  }
  return false;
}

}  // namespace

int hidden_mine_owner(int x, int y) {
  int code = board_cell(x, y);
  return is_mine_cell(code) ? -code : 0;
}

bool can_lay_mine(long long x, long long y, int who) {
  if (!on_board(x, y)) return false;
  int cx = static_cast<int>(x), cy = static_cast<int>(y);
  int code = board_cell(cx, cy);
  // Start cells, owned cells and dead cells take no mine.
  if (!is_free_for_claim(code)) return false;
  return touches_own_cell(cx, cy, who);
}

