#include "game/capture.h"

#include "store/cell_code.h"
#include "store/game_state.h"

namespace {

struct Direction {
  int dx, dy;
};
// The order of the rays; they never overlap, so it does not change the outcome.
constexpr Direction DIRECTIONS[8] = {{-1, 0}, {1, 0},  {0, -1}, {0, 1},
                                     {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};

}  // namespace

// The run is walked first and turned over after, as the recursive reading of
// the rule does: every cell is read before any of them changes. A loop keeps
// the replay of long logs cheap.
int capture_line(int x, int y, int who, int dx, int dy) {
  int run = 0;  // cells between (x, y) and the closing cell of who
  for (int cx = x, cy = y;; cx += dx, cy += dy, ++run) {
    const int nx = cx + dx, ny = cy + dy;
    if (!on_board(nx, ny) || !is_player_cell(board_cell(cx, cy))) return 0;
    if (board_cell(nx, ny) == who) break;
  }
  for (int i = 1; i <= run; ++i) board_cell(x + i * dx, y + i * dy) = static_cast<int8_t>(who);
  return run + 1;
}

// The sum of capture_line over the eight rays. Most rays end at once (their
// first cell is not another player's): those are found together, without a
// branch each, and only the rest are walked.
int capture_all(int x, int y, int who) {
  if (!on_board(x, y) || !is_player_cell(board_cell(x, y))) return 0;
  int steps[8];     // on-board cells of each ray beyond (x, y)
  unsigned runs = 0;  // rays whose first cell is another player's
  for (int d = 0; d < 8; ++d) {
    const Direction& dir = DIRECTIONS[d];
    const int to_x = dir.dx < 0 ? x : dir.dx > 0 ? BOARD_SIZE - 1 - x : BOARD_SIZE;
    const int to_y = dir.dy < 0 ? y : dir.dy > 0 ? BOARD_SIZE - 1 - y : BOARD_SIZE;
    steps[d] = to_x < to_y ? to_x : to_y;
    const int first = steps[d] > 0 ? board_cell(x + dir.dx, y + dir.dy) : CELL_EMPTY;
    runs |= static_cast<unsigned>(is_player_cell(first) & (first != who)) << d;
  }
  int captured = 0;
  for (; runs != 0; runs &= runs - 1) {
    const int d = __builtin_ctz(runs);
    const Direction& dir = DIRECTIONS[d];
    // Cells 1..k are other players'; the run closes when cell k + 1 is who's.
    for (int k = 1; k < steps[d]; ++k) {
      const int next = board_cell(x + (k + 1) * dir.dx, y + (k + 1) * dir.dy);
      if (next == who) {
        for (int i = 1; i <= k; ++i) board_cell(x + i * dir.dx, y + i * dir.dy) = static_cast<int8_t>(who);
        captured += k;
        break;
      }
      if (!is_player_cell(next)) break;
    }
  }
  return captured;
}
