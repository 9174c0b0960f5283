/*
 * Checks how a claimed cell turns over straight runs of other players' cells that end at another
 * cell of the mover. Each test lays out codes on the shared global board, claimed cell included,
 * then calls capture_line for one direction or capture_all for the total. The board is global, so
 * it has to be reset before each layout.
 */
#include "game/capture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "store/game_state.h"

namespace {

constexpr int MOVER = 1;

class Captures : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_game_state();
    // Covers the owner codes 1 to 4 that the tests place.
    game_header.player_count = 4;
  }
  static int8_t& cell(int x, int y) { return board_cell(x, y); }
};

// Claiming (7,7) counted from 1 with (6,7), (5,7) of two other players and
// (4,7) of the mover: both turn over.
TEST_F(Captures, ARunOfMixedOwnersClosedByTheMoverTurnsOver) {
  // Indexes count from 0, so this is the cell (6,7) named above.
  cell(5, 6) = 2;
  cell(4, 6) = 3;
  cell(3, 6) = MOVER;
  cell(6, 6) = MOVER;
  EXPECT_EQ(capture_all(6, 6, MOVER), 2);
  EXPECT_EQ(cell(5, 6), MOVER);
  EXPECT_EQ(cell(4, 6), MOVER);
  EXPECT_EQ(capture_line(6, 6, MOVER, -1, 0), 1);  // now closed at once
}

TEST_F(Captures, EveryKindOfCloserButTheMoverStopsARun) {
  struct Case {
    const char* what;
    int closer;  // code after the run; 99 means the run reaches the edge
  } cases[] = {
      {"empty", CELL_EMPTY},  {"start", CELL_START},    {"crater", CELL_CRATER},
      {"own mine", -MOVER},   {"other mine", -2},       {"edge", 99},
  };
  for (const Case& c : cases) {
    // Clears the previous case's run and closer, which share these cells.
    SetUp();
    // A run of 2 and 3 to the right of (10, 4): cells 11..14 or 11..13 + closer.
    cell(10, 4) = MOVER;
    int last = c.closer == 99 ? 14 : 13;
    for (int x = 11; x <= last; ++x) cell(x, 4) = (x % 2) ? 2 : 3;
    // 99 only marks the edge case and is never stored; there the run fills x = 14 itself.
    if (c.closer != 99) cell(14, 4) = static_cast<int8_t>(c.closer);
    int8_t before[BOARD_CELLS];
    std::memcpy(before, game_header.map, sizeof before);
    EXPECT_EQ(capture_line(10, 4, MOVER, 1, 0), 0) << c.what;
    EXPECT_EQ(capture_all(10, 4, MOVER), 0) << c.what;
    EXPECT_EQ(std::memcmp(before, game_header.map, sizeof before), 0) << c.what;
  }
}

TEST_F(Captures, AllEightDirectionsAddUp) {
  const int cx = 7, cy = 7;
  cell(cx, cy) = MOVER;
  int expected = 0;
  int dirs[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  for (int d = 0; d < 8; ++d) {
    // The runs total 1+2+3+1+2+3+1+2 = 15; the farthest closer lies 4 steps from (7,7), still on
    // the board.
    int run = d % 3 + 1;  // runs of 1, 2 or 3 cells
    for (int k = 1; k <= run; ++k) cell(cx + k * dirs[d][0], cy + k * dirs[d][1]) = 2 + d % 3;
    cell(cx + (run + 1) * dirs[d][0], cy + (run + 1) * dirs[d][1]) = MOVER;
    expected += run;
  }
  EXPECT_EQ(capture_all(cx, cy, MOVER), expected);
  int movers = 0;
  for (int8_t code : game_header.map) movers += code == MOVER;
  EXPECT_EQ(movers, 1 + 8 + expected);  // the claimed cell, the closers, the captures
}

TEST_F(Captures, AnAdjacentOwnCellCapturesNothingAndCountsZero) {
  cell(0, 0) = MOVER;
  cell(1, 1) = MOVER;
  // The line result is 1 although nothing lies between, while 0 means no closed line; capture_all
  // counts only turned cells.
  EXPECT_EQ(capture_line(0, 0, MOVER, 1, 1), 1);
  EXPECT_EQ(capture_all(0, 0, MOVER), 0);
}

TEST_F(Captures, ALineFromAnUnownedCellIsNothing) {
  cell(3, 3) = CELL_EMPTY;
  cell(4, 3) = 2;
  cell(5, 3) = MOVER;
  // The run at (4,3) is closed by (5,3), so only the empty starting cell prevents a capture.
  EXPECT_EQ(capture_line(3, 3, MOVER, 1, 0), 0);
  EXPECT_EQ(cell(4, 3), 2);
}

TEST_F(Captures, ARunAlongTheEdgeClosedInTheCorner) {
  cell(0, 14) = MOVER;
  for (int y = 1; y < 14; ++y) cell(0, y) = 2;
  cell(0, 0) = MOVER;
  // The 13 cells are y = 1 to 13, between the two corners.
  EXPECT_EQ(capture_all(0, 14, MOVER), 13);
  for (int y = 0; y < BOARD_SIZE; ++y) EXPECT_EQ(cell(0, y), MOVER);
}

}  // namespace
