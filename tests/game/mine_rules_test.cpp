/*
 * Asks the rules on mines directly about a board in memory, without files or pages. can_lay_mine
 * needs a cell that is empty, a crater or a hidden mine and that touches a cell of the player, and
 * hidden_mine_owner turns a board code back into a slot.
 */
#include "game/mine_rules.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "store/game_state.h"

namespace {

class MineRules : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_game_state();
    game_header.player_count = 3;
    board_cell(5, 5) = 1;
  }
};

TEST_F(MineRules, AFreeCellNextToAnOwnCellTakesAMine) {
  struct Case {
    int x, y, code;
    bool allowed;
  } cases[] = {
      {4, 4, CELL_EMPTY, true},   // diagonal neighbour
      {6, 5, CELL_CRATER, true},  // a crater
      {5, 6, -2, true},           // another player's hidden mine
      {5, 4, -1, true},           // the player's own hidden mine
      {4, 5, CELL_START, false},
      {6, 6, 2, false},           // another player's cell
      {5, 5, 1, false},           // the player's own cell
      {7, 5, CELL_EMPTY, false},  // two cells away
      {4, 6, 21, false},          // codes play never writes are dead cells
      {6, 4, -21, false},
  };
  // The cases share one board, so they are all placed before the first is judged. (5,5) is skipped
  // because it already holds the player's cell.
  for (const Case& c : cases) {
    if (c.x != 5 || c.y != 5) board_cell(c.x, c.y) = static_cast<int8_t>(c.code);
  }
  for (const Case& c : cases) {
    EXPECT_EQ(can_lay_mine(c.x, c.y, 1), c.allowed) << c.x << "," << c.y;
  }
}

TEST_F(MineRules, OwnMinesAndOtherPlayersCellsAreNotOwnCells) {
  std::memset(game_header.map, 0, sizeof game_header.map);
  board_cell(5, 5) = -1;
  board_cell(5, 6) = 2;
  player_table[1].score = 0;  // owning nothing gives no right to mine
  EXPECT_FALSE(can_lay_mine(4, 5, 1));
  EXPECT_FALSE(can_lay_mine(4, 6, 1));
  // (4,6) touches both (5,5) and (5,6), so the same cell is refused to player 1 and open to player
  // 2.
  EXPECT_TRUE(can_lay_mine(4, 6, 2));
}

TEST_F(MineRules, CellsOffTheBoardTakeNoMine) {
  board_cell(0, 0) = 1;
  board_cell(14, 14) = 1;
  // The arguments are wider than int: INT_MIN - 1 cut to 32 bits would become INT_MAX, and a step
  // to a neighbour from either end of long long would overflow.
  for (long long v : {-1LL, 15LL, static_cast<long long>(INT_MIN) - 1, LLONG_MIN, LLONG_MAX}) {
    EXPECT_FALSE(can_lay_mine(v, 0, 1)) << v;
    EXPECT_FALSE(can_lay_mine(0, v, 1)) << v;
    EXPECT_FALSE(can_lay_mine(v, 14, 1)) << v;
  }
  EXPECT_TRUE(can_lay_mine(0, 1, 1));
  EXPECT_TRUE(can_lay_mine(14, 13, 1));
}

TEST_F(MineRules, HiddenMineOwnerNamesSlotsOneToTwenty) {
  struct Case {
    int code, owner;
  } cases[] = {{-1, 1}, {-20, 20}, {-21, 0}, {-128, 0}, {0, 0}, {5, 0}, {CELL_CRATER, 0}};
  for (const Case& c : cases) {
    board_cell(2, 3) = static_cast<int8_t>(c.code);
    EXPECT_EQ(hidden_mine_owner(2, 3), c.owner) << c.code;
  }
}

}  // namespace
