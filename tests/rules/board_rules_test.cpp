#include "rules/board_rules.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "store/game_state.h"

namespace {

struct Cell {
  int x, y, code;
};

class BoardRules : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_game_state();
  }
  static void put(const std::vector<Cell>& cells) {
    for (const Cell& c : cells) board_cell(c.x, c.y) = static_cast<int8_t>(c.code);
  }
  static void fill(int code) { std::memset(game_header.map, code, sizeof game_header.map); }
  static int count(int code) {
    int n = 0;
    for (int8_t c : game_header.map) n += c == code;
    return n;
  }
};

TEST_F(BoardRules, ClearBoardLeavesTheEightStartCellsOnAnEmptyBoard) {
  fill(7);
  clear_board();
  EXPECT_EQ(count(CELL_START), 8);
  EXPECT_EQ(count(CELL_EMPTY), 217);
  const Cell starts[] = {{6, 6, 0}, {6, 8, 0}, {8, 6, 0}, {8, 8, 0},
                         {4, 7, 0}, {10, 7, 0}, {7, 4, 0}, {7, 10, 0}};
  for (const Cell& s : starts) EXPECT_EQ(board_cell(s.x, s.y), CELL_START) << s.x << "," << s.y;
  EXPECT_EQ(board_cell(7, 7), CELL_EMPTY);
  EXPECT_FALSE(board_full());
}

TEST_F(BoardRules, PlaceStartCellsRestoresOnlyEmptyAndCraterPositions) {
  put({{6, 6, 3}, {6, 8, -2}, {8, 6, CELL_CRATER}, {8, 8, CELL_EMPTY}, {4, 7, CELL_START},
       {10, 7, 50}, {7, 4, CELL_CRATER}, {7, 10, 1}, {7, 7, CELL_CRATER}});
  place_start_cells();
  EXPECT_EQ(board_cell(6, 6), 3);
  EXPECT_EQ(board_cell(6, 8), -2);
  EXPECT_EQ(board_cell(8, 6), CELL_START);
  EXPECT_EQ(board_cell(8, 8), CELL_START);
  EXPECT_EQ(board_cell(4, 7), CELL_START);
  EXPECT_EQ(board_cell(10, 7), 50);
  EXPECT_EQ(board_cell(7, 4), CELL_START);
  EXPECT_EQ(board_cell(7, 10), 1);
  EXPECT_EQ(board_cell(7, 7), CELL_CRATER);  // not a start position
}

TEST_F(BoardRules, BoardIsFullOnlyWhenEveryCellIsOwnedOrMined) {
  struct Case {
    int rest;       // code of every cell but (3, 4)
    int odd;        // code of (3, 4)
    bool full;
  };
  const Case cases[] = {
      {2, CELL_CRATER, false}, {2, CELL_START, false}, {2, CELL_EMPTY, false},
      {2, -4, true},           {-1, -20, true},        {20, 1, true},
      {2, 50, true},  // a dead cell counts as filled, like a mine
  };
  for (const Case& c : cases) {
    fill(c.rest);
    board_cell(3, 4) = static_cast<int8_t>(c.odd);
    EXPECT_EQ(board_full(), c.full) << c.rest << " with " << c.odd;
  }
}

TEST_F(BoardRules, RecountScoresCountsRegisteredOwnersOnly) {
  game_header.player_count = 3;
  player_table[0].score = 9;
  player_table[2].score = 9;
  player_table[4].score = 42;
  put({{0, 0, 1}, {0, 1, 1}, {0, 2, 3}, {1, 0, 5}, {1, 1, -1}, {1, 2, CELL_CRATER},
       {1, 3, 21}, {1, 4, 102}, {1, 5, -30}, {2, 0, 1}});
  recount_scores();
  EXPECT_EQ(player_table[0].score, 0);
  EXPECT_EQ(player_table[1].score, 3);
  EXPECT_EQ(player_table[2].score, 0);
  EXPECT_EQ(player_table[3].score, 1);
  EXPECT_EQ(player_table[4].score, 42);  // above player_count: left as it was
}

TEST_F(BoardRules, RecountScoresKeepsToTheTableWhateverThePlayerCount) {
  game_header.player_count = 1000;
  fill(20);
  recount_scores();
  EXPECT_EQ(player_table[20].score, BOARD_CELLS);
}

TEST_F(BoardRules, CanClaimFollowsTheNeighbourRules) {
  // Player 1 owns (0,0) and has score 1; player 2 owns (5,5), score 1;
  // player 3 owns nothing and has score 0.
  put({{0, 0, 1}, {5, 5, 2}, {1, 1, CELL_CRATER}, {0, 1, -2}, {1, 0, 50}, {4, 4, -30},
       {9, 9, CELL_CRATER}, {10, 10, 100}, {12, 12, 55}, {12, 13, CELL_EMPTY}});
  player_table[1].score = 1;
  player_table[2].score = 1;
  struct Case {
    long long x, y;
    int who;
    bool expected;
    const char* why;
  };
  const Case cases[] = {
      {0, 0, 1, false, "own cell"},
      {0, 0, 2, false, "somebody's cell"},
      {0, 0, 0, false, "owned cell, anybody"},
      {6, 6, 0, true, "start cell far from everyone"},
      {10, 10, 3, true, "start cell, player without cells"},
      {10, 10, 1, true, "start cell, player with cells"},
      {1, 1, 1, true, "crater next to own cell"},
      {0, 1, 1, true, "hidden mine next to own cell"},
      {1, 0, 1, false, "dead code 50 next to own cell"},
      {4, 4, 2, false, "code -30 next to own cell"},
      {4, 5, 1, false, "positive score, only another player's cell near"},
      {4, 5, 2, true, "next to own cell"},
      {4, 5, 3, true, "score 0 may start next to anybody"},
      {4, 5, 0, true, "anybody, next to an owned cell"},
      {2, 2, 1, false, "two cells away"},
      {9, 8, 0, false, "a crater does not open its neighbours"},
      {12, 13, 0, false, "a dead code does not open its neighbours"},
      {-1, 0, 1, false, "off the board left"},
      {15, 0, 1, false, "off the board right"},
      {0, 15, 1, false, "off the board below"},
      {LLONG_MIN, LLONG_MAX, 0, false, "far off the board"},
      {4, 5, 21, false, "no such player"},
      {4, 5, -1, false, "no such player"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(can_claim(c.x, c.y, c.who), c.expected)
        << c.why << " (" << c.x << "," << c.y << ") who " << c.who;
  }
}

TEST_F(BoardRules, PlayerWithoutCellsMayClaimOnlyStartCellsOnABoardWithoutOwners) {
  clear_board();
  put({{0, 0, CELL_CRATER}, {0, 1, -3}, {5, 7, CELL_CRATER}, {5, 8, -1}});
  int claimable = 0;
  for (int x = 0; x < BOARD_SIZE; ++x) {
    for (int y = 0; y < BOARD_SIZE; ++y) {
      if (can_claim(x, y, 1)) {
        ++claimable;
        EXPECT_EQ(board_cell(x, y), CELL_START) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(claimable, 8);
}

// A blast with range R at the corner, mover 2 sets off owner 1's mine.
TEST_F(BoardRules, BlastAtTheCornerTouchesOnlyOnBoardCellsOfItsSquare) {
  game_header.mine_range = 2;
  put({{0, 0, -1}, {2, 1, 3}, {1, 1, 3}, {0, 1, 2}, {2, 2, 2}, {1, 0, 1}, {2, 0, -2},
       {3, 0, CELL_EMPTY}, {3, 3, 3}, {0, 3, 2}});
  explode(2, 1, 0, 0);
  EXPECT_EQ(board_cell(0, 0), -1);           // the mine's own cell: left to the caller
  EXPECT_EQ(board_cell(2, 1), 3);            // other player on the rim survives
  EXPECT_EQ(board_cell(1, 1), CELL_CRATER);  // other player inside is destroyed
  EXPECT_EQ(board_cell(0, 1), 1);            // mover's cell inside goes to the owner
  EXPECT_EQ(board_cell(2, 2), 1);            // mover's cell on the rim too
  EXPECT_EQ(board_cell(1, 0), 1);            // owner's cell unchanged
  EXPECT_EQ(board_cell(2, 0), -2);           // another mine stays
  EXPECT_EQ(board_cell(1, 2), CELL_CRATER);  // empty becomes a crater
  EXPECT_EQ(board_cell(0, 2), CELL_CRATER);
  EXPECT_EQ(board_cell(3, 0), CELL_EMPTY);   // outside the square
  EXPECT_EQ(board_cell(3, 3), 3);
  EXPECT_EQ(board_cell(0, 3), 2);
}

TEST_F(BoardRules, BlastOfTheOwnersOwnMineCratersTheOwnersCellsAndRestoresStarts) {
  clear_board();
  game_header.mine_range = 2;
  // Owner 4's mine at (6,7); the start positions (6,6), (6,8), (8,6), (8,8)
  // lie inside or on the rim, (4,7) on the rim.
  put({{6, 7, -4}, {6, 6, 4}, {8, 9, 4}, {4, 7, CELL_EMPTY}, {5, 5, 4}, {7, 7, 5}, {8, 7, 5},
       {6, 9, -5}, {5, 7, -4}, {6, 10, 4}});
  explode(4, 4, 6, 7);
  EXPECT_EQ(board_cell(6, 7), -4);
  EXPECT_EQ(board_cell(6, 6), CELL_START);  // owner's cell became a crater, start restored
  EXPECT_EQ(board_cell(4, 7), CELL_START);  // empty start position on the rim, restored
  EXPECT_EQ(board_cell(8, 9), CELL_CRATER); // owner's cell on the rim
  EXPECT_EQ(board_cell(5, 5), CELL_CRATER);
  EXPECT_EQ(board_cell(7, 7), CELL_CRATER); // other player inside
  EXPECT_EQ(board_cell(8, 7), 5);           // other player on the rim
  EXPECT_EQ(board_cell(6, 9), -5);          // mines stay, mover's and others'
  EXPECT_EQ(board_cell(5, 7), -4);
  EXPECT_EQ(board_cell(6, 10), 4);          // outside the square
  EXPECT_EQ(board_cell(6, 8), CELL_START);
  EXPECT_EQ(board_cell(8, 6), CELL_START);
  EXPECT_EQ(board_cell(8, 8), CELL_START);
}

TEST_F(BoardRules, BlastOfRangeOneCratersEmptyNeighboursAndTakesTheMoversCells) {
  game_header.mine_range = 1;
  put({{5, 5, -1}, {4, 4, 2}, {4, 5, 3}, {6, 6, 1}, {6, 4, CELL_START}, {7, 7, CELL_EMPTY}});
  explode(2, 1, 5, 5);
  EXPECT_EQ(board_cell(4, 4), 1);
  EXPECT_EQ(board_cell(4, 5), 3);
  EXPECT_EQ(board_cell(6, 6), 1);
  EXPECT_EQ(board_cell(6, 4), CELL_START);  // on the rim: a start cell stays
  EXPECT_EQ(board_cell(5, 4), CELL_CRATER);
  EXPECT_EQ(board_cell(7, 7), CELL_EMPTY);
}

TEST_F(BoardRules, BlastLeavesDeadCodesAlone) {
  game_header.mine_range = 3;
  put({{5, 5, -1}, {5, 6, 50}, {5, 7, 102}, {6, 6, -30}, {4, 4, 127}, {4, 5, -128}});
  explode(2, 1, 5, 5);
  EXPECT_EQ(board_cell(5, 6), 50);
  EXPECT_EQ(board_cell(5, 7), 102);
  EXPECT_EQ(board_cell(6, 6), -30);
  EXPECT_EQ(board_cell(4, 4), 127);
  EXPECT_EQ(board_cell(4, 5), -128);
}

TEST_F(BoardRules, BlastWithADamagedRangeStaysOnTheBoard) {
  struct Case {
    int32_t range;
    int craters;  // left after the start positions are restored
  };
  // A whole-board blast craters every cell but the mine and the eight starts.
  const int all = BOARD_CELLS - 1 - 8;
  const Case cases[] = {{INT32_MAX, all}, {INT32_MIN, 0}, {-1, 0}, {0, 0}, {1000, all}};
  for (const Case& c : cases) {
    SetUp();
    game_header.mine_range = c.range;
    board_cell(14, 14) = -1;
    explode(2, 1, 14, 14);
    EXPECT_EQ(count(CELL_CRATER), c.craters) << c.range;
    EXPECT_EQ(count(CELL_START), 8) << c.range;
  }
}

TEST_F(BoardRules, BlastWithInvalidOwnerTurnsTheMoversCellsIntoCraters) {
  game_header.mine_range = 1;
  put({{5, 5, -1}, {4, 4, 2}});
  explode(2, 30, 5, 5);
  EXPECT_EQ(board_cell(4, 4), CELL_CRATER);
}

}  // namespace
