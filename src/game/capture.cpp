#include "game/capture.h"

#include "game/cell_code.h"
#include "store/game_state.h"

namespace {

struct Direction {
  int dx, dy;
};
// The order of the rays; they never overlap, so it does not change the outcome.
constexpr Direction DIRECTIONS[8] = {{-1, 0}, {1, 0},  {0, -1}, {0, 1},
                                     {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};

}  // namespace

int capture_line(int x, int y, int who, int dx, int dy) {
  int nx = x + dx, ny = y + dy;
  if (!on_board(nx, ny)) return 0;
  if (!is_player_cell(board_cell(x, y))) return 0;
  if (board_cell(nx, ny) == who) return 1;
  int r = capture_line(nx, ny, who, dx, dy);
  if (r == 0) return 0;
  board_cell(nx, ny) = static_cast<int8_t>(who);
  return r + 1;
}

int capture_all(int x, int y, int who) {
  int captured = 0;
  for (const Direction& d : DIRECTIONS) {
    int r = capture_line(x, y, who, d.dx, d.dy);
    if (r != 0) captured += r - 1;
  }
  return captured;
}

