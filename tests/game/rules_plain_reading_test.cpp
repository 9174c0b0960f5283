// The claim, capture and blast rules are written for speed (a replay of a
// long log runs them for every entry). Here they meet their plain reading,
// cell by cell as the rules are worded, on random boards that hold every
// kind of code a damaged file can carry.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>

#include "rules/board_rules.h"
#include "game/capture.h"
#include "store/cell_code.h"
#include "store/game_state.h"

namespace {

// The plain readings.

int plain_capture_line(int x, int y, int who, int dx, int dy) {
  // Returns 0 when the ray turns nothing over, otherwise one more than the number of cells it
  // turned. With who's next cell three steps from the start, the innermost call returns 1, then 2
  // and 3 come back as the two cells between are turned.
  const int nx = x + dx, ny = y + dy;
  if (!on_board(nx, ny)) return 0;
  // Tests the cell the ray stands on, the starting cell included, so a gap or a non-player code
  // before who's cell ends the ray with 0.
  if (!is_player_cell(board_cell(x, y))) return 0;
  if (board_cell(nx, ny) == who) return 1;
  const int r = plain_capture_line(nx, ny, who, dx, dy);
  if (r == 0) return 0;
  // Written only while the recursion unwinds from a closed line, so a ray that fails leaves the
  // board as it was.
  board_cell(nx, ny) = static_cast<int8_t>(who);
  return r + 1;
}

int plain_capture_all(int x, int y, int who) {
  constexpr int RAYS[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  int captured = 0;
  for (const auto& d : RAYS) {
    const int r = plain_capture_line(x, y, who, d[0], d[1]);
    // The closing cell was who's already, so r - 1 counts just the turned cells; a direct
    // neighbour gives r = 1 and adds nothing.
    if (r != 0) captured += r - 1;
  }
  return captured;
}

bool plain_can_claim(long long x, long long y, int who) {
  if (!on_board(x, y)) return false;
  const int c = board_cell(static_cast<int>(x), static_cast<int>(y));
  // A start cell is open to whoever asks, even a who outside the range tested below.
  if (c == CELL_START) return true;
  if (!is_free_for_claim(c)) return false;
  // Must precede the loop, which indexes player_table with who.
  if (who < 0 || who > MAX_PLAYERS) return false;
  for (long long bx = x - 1; bx <= x + 1; ++bx)
    for (long long by = y - 1; by <= y + 1; ++by) {
      if (!on_board(bx, by)) continue;
      const int n = board_cell(static_cast<int>(bx), static_cast<int>(by));
      // For who 0 any player's neighbouring cell will do; a player with score 0 may also start
      // beside anyone, while others need a neighbour of their own.
      if (is_player_cell(n) && (who == 0 || n == who || player_table[who].score == 0)) return true;
    }
  return false;
}

int8_t plain_blasted(int8_t old, bool inner, int mover, int owner) {
  if (old == CELL_EMPTY) return CELL_CRATER;
  if (is_player_cell(old)) {
    // Tested before the owner's case, so a mover who hits their own mine gets craters instead of
    // keeping the cells. This applies on the outer ring as well as inside.
    if (old == mover) return owner != mover && is_player_cell(owner) ? static_cast<int8_t>(owner) : CELL_CRATER;
    if (old == owner) return old;
    return inner ? static_cast<int8_t>(CELL_CRATER) : old;
  }
  if (old == CELL_START) return inner ? static_cast<int8_t>(CELL_CRATER) : old;
  return old;
}

void plain_explode(int mover, int owner, int x, int y) {
  // Widened so that the comparisons below stay in one type for ranges as extreme as INT_MIN and
  // INT_MAX.
  const long long range = game_header.mine_range;
  for (int bx = 0; bx < BOARD_SIZE; ++bx)
    for (int by = 0; by < BOARD_SIZE; ++by) {
      const long long dx = bx > x ? bx - x : x - bx, dy = by > y ? by - y : y - by;
      if (dx > range || dy > range) continue;
      // The blast is a square whose outermost ring is not inner. Range 2 has distances 0 and 1
      // inside and 2 on the ring; range 0 reaches the centre alone, as ring; a negative range
      // reaches nothing.
      board_cell(bx, by) = plain_blasted(board_cell(bx, by), dx < range && dy < range, mover, owner);
    }
  // Runs after the whole square is done, and also when the range reached no cell.
  place_start_cells();
}

// Random boards: mostly the codes of four players, with every other kind.
class RulesAgree : public ::testing::Test {
 protected:
  void SetUp() override { reset_game_state(); }
  int8_t random_code() {
    constexpr int8_t CODES[] = {CELL_EMPTY, CELL_START, CELL_CRATER, -1, -2, 21, 99, 102, -21, -128, 127};
    std::uniform_int_distribution<int> pick(0, 99);
    const int p = pick(rng_);
    // Values 0 to 59 give players 1 to 4 fifteen chances in a hundred each; the other forty are
    // spread over CODES, three or four to each entry.
    if (p < 60) return static_cast<int8_t>(1 + p % 4);
    return CODES[p % std::size(CODES)];
  }
  void random_board() {
    for (int8_t& c : game_header.map) c = random_code();
  }
  int random(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  // The fixed seed makes a failing round come up again on the next run.
  std::mt19937 rng_{20261226};
};

// Taking the array by reference keeps sizeof at the full board; a pointer parameter would copy
// only a pointer's size.
void save(int8_t (&to)[BOARD_CELLS]) { std::memcpy(to, game_header.map, sizeof to); }

TEST_F(RulesAgree, CaptureTurnsOverWhatThePlainReadingDoes) {
  for (int round = 0; round < 20000; ++round) {
    random_board();
    const int x = random(0, BOARD_SIZE - 1), y = random(0, BOARD_SIZE - 1), who = random(1, 4);
    // Every fiftieth round the starting cell gets a random code, so starts that do not belong to
    // who are compared too.
    board_cell(x, y) = static_cast<int8_t>(round % 50 == 0 ? random_code() : who);
    int8_t start[BOARD_CELLS], plain[BOARD_CELLS];
    save(start);
    const int expected = plain_capture_all(x, y, who);
    save(plain);
    // Both readings change the board in place, so the second must begin from the same copy as the
    // first.
    std::memcpy(game_header.map, start, sizeof start);
    ASSERT_EQ(capture_all(x, y, who), expected) << "round " << round;
    ASSERT_EQ(std::memcmp(game_header.map, plain, sizeof plain), 0) << "round " << round;
  }
}

TEST_F(RulesAgree, ClaimIsAllowedWhereThePlainReadingAllowsIt) {
  for (int round = 0; round < 20000; ++round) {
    random_board();
    const int who = random(0, 5);
    // The score is set apart from the board, zero in about a third of the rounds, to reach the
    // rule for players without cells.
    player_table[who].score = random(0, 2) == 0 ? 0 : 7;
    // Coordinates go one step past each edge, so positions off the board are compared as well.
    const long long x = random(-1, BOARD_SIZE), y = random(-1, BOARD_SIZE);
    ASSERT_EQ(can_claim(x, y, who), plain_can_claim(x, y, who))
        << "round " << round << " at " << x << "," << y << " for " << who;
  }
}

TEST_F(RulesAgree, BlastLeavesWhatThePlainReadingLeaves) {
  constexpr int RANGES[] = {INT_MIN, -3, -1, 0, 1, 2, 3, 7, 15, INT_MAX};
  for (int round = 0; round < 20000; ++round) {
    random_board();
    // Cycles through the ten ranges, giving each 2000 of the 20000 rounds.
    game_header.mine_range = RANGES[round % std::size(RANGES)];
    const int x = random(0, BOARD_SIZE - 1), y = random(0, BOARD_SIZE - 1);
    const int mover = random(1, 4);
    // Owners include the mover and codes that are no player's.
    constexpr int OWNERS[] = {1, 2, 3, 4, 0, 21, 101};
    const int owner = OWNERS[random(0, std::size(OWNERS) - 1)];
    int8_t start[BOARD_CELLS], plain[BOARD_CELLS];
    save(start);
    plain_explode(mover, owner, x, y);
    save(plain);
    std::memcpy(game_header.map, start, sizeof start);
    explode(mover, owner, x, y);
    ASSERT_EQ(std::memcmp(game_header.map, plain, sizeof plain), 0)
        << "round " << round << " range " << game_header.mine_range << " mover " << mover << " owner " << owner;
  }
}

}  // namespace
