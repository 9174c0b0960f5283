/*
 * Compares the HTML that print_board writes for the 15 by 15 board, byte for byte, with a page
 * built here, and checks which image number cell_image gives a cell code. The fixture fills the
 * global game state with a small crafted board; its tests capture what is printed and compare it
 * with a table made from a map of exceptional cells. A cell left out of the map is expected empty
 * and without a handler, so an omission is a check too.
 */
#include "page/board_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "rules/board_rules.h"
#include "store/game_state.h"
#include "support/stdout_capture.h"

namespace {

const std::string TOP =
    "<table cellspacing=\"0\" cellpadding=\"0\">\n<tr align=\"center\"><td></td>"
    "<td><font size=\"1\">1</font></td><td><font size=\"1\">2</font></td>"
    "<td><font size=\"1\">3</font></td><td><font size=\"1\">4</font></td>"
    "<td><font size=\"1\">5</font></td><td><font size=\"1\">6</font></td>"
    "<td><font size=\"1\">7</font></td><td><font size=\"1\">8</font></td>"
    "<td><font size=\"1\">9</font></td><td><font size=\"1\">10</font></td>"
    "<td><font size=\"1\">11</font></td><td><font size=\"1\">12</font></td>"
    "<td><font size=\"1\">13</font></td><td><font size=\"1\">14</font></td>"
    "<td><font size=\"1\">15</font></td></tr>\n";

const std::string EMPTY = "<td><img src=\"gifs/00.gif\" width=\"32\" height=\"32\"></td>\n";
const std::string START = "<td><img src=\"gifs/-1.gif\" width=\"32\" height=\"32\"></td>\n";

// Coordinates are 1-based here, while the map keys are 0-based. The image comes without its
// extension, the hover image with it: ("00", 2, 1, "c.gif") gives s(2,1), gifs/00.gif when the
// pointer leaves and gifs/c.gif while it is over the cell.
std::string clickable_cell(const std::string& image, int x1, int y1, const std::string& hover) {
  return "<td><img src=\"gifs/" + image + ".gif\" width=\"32\" height=\"32\" OnClick=\"s(" +
         std::to_string(x1) + "," + std::to_string(y1) + ")\" onMouseOut=\"this.src='gifs/" +
         image + ".gif'\" onMouseOver=\"this.src='gifs/" + hover + "'\"></td>\n";
}

// The whole table: every cell EMPTY unless `cells` (0-based x, y) says otherwise.
std::string table(const std::map<std::pair<int, int>, std::string>& cells) {
  std::string t = TOP;
  for (int y = 0; y < 15; ++y) {
    t += "<tr>\n<td valign=\"middle\"><font size=\"1\">" + std::to_string(y + 1) + "</font></td>\n";
    for (int x = 0; x < 15; ++x) {
      // A key outside 0 to 14 is never looked up, so such an expectation would vanish without a
      // failure.
      auto it = cells.find({x, y});
      t += it == cells.end() ? EMPTY : it->second;
    }
    t += "</tr>\n";
  }
  return t + "</table>\n";
}

bool claimable(int x, int y) { return can_claim(x, y, 0); }

class BoardTable : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_game_state();
    game_header.player_count = 20;
    clear_board();
    player_table[1].icon = 7;
    player_table[1].score = 1;
    player_table[20].icon = 12;
    player_table[20].score = 1;
    board_cell(0, 0) = 1;
    board_cell(1, 0) = -1;           // hidden mine next to player 1
    board_cell(0, 1) = CELL_CRATER;  // crater next to player 1
    board_cell(1, 1) = 50;           // dead code next to player 1
    board_cell(14, 14) = 20;
    // No expected map names this cell, so it must look empty and take no click even beside player
    // 20, unlike the mine at (1, 0), which is clickable like a free cell.
    board_cell(13, 14) = -30;        // a mine of nobody
    board_cell(4, 4) = 102;          // dead code far from everyone
  }
};

TEST_F(BoardTable, ClickableTableOfACraftedBoard) {
  std::map<std::pair<int, int>, std::string> cells = {
      {{0, 0}, "<td><img src=\"gifs/07.gif\" width=\"32\" height=\"32\"></td>\n"},
      {{1, 0}, clickable_cell("00", 2, 1, "c.gif")},
      {{0, 1}, clickable_cell("-2", 1, 2, "c3.gif")},
      {{14, 14}, "<td><img src=\"gifs/12.gif\" width=\"32\" height=\"32\"></td>\n"},
      {{13, 13}, clickable_cell("00", 14, 14, "c.gif")},
      {{14, 13}, clickable_cell("00", 15, 14, "c.gif")},
  };
  // Start cells hover with c2.gif, where a free cell has c.gif and a crater c3.gif. The assignment
  // replaces an earlier entry, so a crafted cell must not share a start position.
  for (const BoardPosition& p : START_POSITIONS) {
    cells[{p.x, p.y}] = clickable_cell("-1", p.x + 1, p.y + 1, "c2.gif");
  }
  EXPECT_EQ(printed_by([] { print_board(claimable); }), table(cells));
}

TEST_F(BoardTable, WithoutClicksNoCellCarriesAHandler) {
  std::map<std::pair<int, int>, std::string> cells = {
      {{0, 0}, "<td><img src=\"gifs/07.gif\" width=\"32\" height=\"32\"></td>\n"},
      {{0, 1}, "<td><img src=\"gifs/-2.gif\" width=\"32\" height=\"32\"></td>\n"},
      {{14, 14}, "<td><img src=\"gifs/12.gif\" width=\"32\" height=\"32\"></td>\n"},
  };
  for (const BoardPosition& p : START_POSITIONS) cells[{p.x, p.y}] = START;
  // An empty callable makes no cell clickable. The mine at (1, 0) has no entry: it must print
  // exactly like an empty cell, or the page would give it away.
  EXPECT_EQ(printed_by([] { print_board({}); }), table(cells));
}

// The table asks its caller alone: a cell that no rule lets anybody claim
// (a player's, a dead code) is clickable when the caller says so, and a
// free one is not when the caller leaves it out.
TEST_F(BoardTable, TheCallerChoosesTheClickableCells) {
  std::map<std::pair<int, int>, std::string> cells = {
      {{0, 0}, clickable_cell("07", 1, 1, "c.gif")},
      {{0, 1}, "<td><img src=\"gifs/-2.gif\" width=\"32\" height=\"32\"></td>\n"},
      {{4, 4}, clickable_cell("00", 5, 5, "c.gif")},
      {{14, 14}, "<td><img src=\"gifs/12.gif\" width=\"32\" height=\"32\"></td>\n"},
  };
  for (const BoardPosition& p : START_POSITIONS) cells[{p.x, p.y}] = START;
  const auto chosen = [](int x, int y) { return (x == 0 && y == 0) || (x == 4 && y == 4); };
  EXPECT_EQ(printed_by([&chosen] { print_board(chosen); }), table(cells));
}

// A player's icon is the cell's image number as "%02d" prints it, also
// beyond the two digits of the shipped images.
TEST_F(BoardTable, IconNumbersArePrintedAsPrintfWould) {
  // The width of 2 is a minimum that counts the sign: 5 gives 05, but -5 and 100 stay as they are.
  // INT32_MIN needs 11 characters and a null, which fit the 16 bytes below.
  const int32_t icons[] = {0, 5, 10, 99, 100, -5, -100, INT32_MAX, INT32_MIN};
  for (int32_t icon : icons) {
    player_table[1].icon = icon;
    char image[16];
    std::snprintf(image, sizeof image, "%02d", icon);
    std::map<std::pair<int, int>, std::string> cells = {
        {{0, 0}, "<td><img src=\"gifs/" + std::string(image) +
                     ".gif\" width=\"32\" height=\"32\"></td>\n"},
        {{0, 1}, "<td><img src=\"gifs/-2.gif\" width=\"32\" height=\"32\"></td>\n"},
        {{14, 14}, "<td><img src=\"gifs/12.gif\" width=\"32\" height=\"32\"></td>\n"},
    };
    for (const BoardPosition& p : START_POSITIONS) cells[{p.x, p.y}] = START;
    EXPECT_EQ(printed_by([] { print_board({}); }), table(cells)) << icon;
  }
}

// Runs without the fixture, so it sets up the player table itself. The icons are not 0, so a mine
// that showed its owner's icon would fail: 1 gives 7, but -1 gives 0.
TEST(CellImage, EachCodeShowsItsImage) {
  std::memset(player_table, 0, sizeof player_table);
  player_table[1].icon = 7;
  player_table[20].icon = 12;
  struct Case {
    int code, image;
  };
  const Case cases[] = {{0, 0},    {1, 7},     {20, 12},   {-1, 0},   {-20, 0},  {100, -1},
                        {101, -2}, {21, 0},    {99, 0},    {102, 0},  {127, 0},  {-21, 0},
                        {-128, 0}};
  for (const Case& c : cases) EXPECT_EQ(cell_image(c.code), c.image) << c.code;
}

}  // namespace
