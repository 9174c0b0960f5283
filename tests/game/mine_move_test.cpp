/*
 * Plays the laying of mines through the whole program, from a crafted game written to the file to
 * the page, the board, the player records and the log that come out of it. Laying spends a mine
 * from mines_left and leaves the mover's turn times alone, so several lays can follow each other
 * at once. A lay on a free cell hides the mine as the negative of the player's slot, and a lay on
 * a cell that already hides one sets that one off. As with claims, moves count cells from 1 and
 * cell() from 0.
 */
#include <gtest/gtest.h>

#include <climits>

#include "move_site.h"

namespace {

class MineMove : public MoveSite {
 protected:
  int taro = 0, hanako = 0;

  // taro owns (5,5) counted from 0; hanako owns (9,9).
  void craft() {
    new_game();
    site.remove("bbsd0001.log");
    taro = add_player("taro");
    hanako = add_player("hanako");
    cell(5, 5) = static_cast<int8_t>(taro);
    cell(9, 9) = static_cast<int8_t>(hanako);
  }
  void SetUp() override {
    MoveSite::SetUp();
    craft();
  }
  // The third value, 1, makes the move a lay; the claims in the claim tests send 0 there.
  static Move mine(int x1, int y1, const char* comment = "boom") {
    return Move{"taro", "secret1", 1, std::to_string(x1), std::to_string(y1), comment};
  }
  std::string log_time() const { return utc_text(now, "%m/%d %H:%M"); }
  static std::string first_line(const std::string& page) { return page.substr(0, page.find('\n')); }
};

TEST_F(MineMove, CellsThatMayNotTakeAMineAreRefusedAndCostNothing) {
  // The place is judged before the mines in hand: with none left, a bad cell still gives the error
  // page, and only a good one gives the page for an empty hand. A count of -5 is treated like 0.
  // The good cell (5,5) is (4,4) from 0, diagonal to taro's (5,5).
  struct Case {
    const char* what;
    int x1, y1;
    int mines_left;
    const char* page;
  } cases[] = {
      {"start cell", 7, 7, 3, "o_mine_error.html"},    // (6,6) touches taro's (5,5)
      {"own cell", 6, 6, 3, "o_mine_error.html"},
      {"other's cell", 10, 10, 3, "o_mine_error.html"},
      {"not next to an own cell", 2, 2, 3, "o_mine_error.html"},
      {"off the board", 0, 6, 3, "o_mine_error.html"},
      {"no mine in hand, bad cell", 7, 7, 0, "o_mine_error.html"},
      {"no mine in hand, good cell", 5, 5, 0, "o_mine_nothing.html"},
      {"a damaged, negative count", 5, 5, -5, "o_mine_nothing.html"},
  };
  for (const Case& c : cases) {
    craft();
    player_table[taro].mines_left = c.mines_left;
    save();
    const std::string before = file_bytes();
    std::string page = play(mine(c.x1, c.y1));
    EXPECT_EQ(first_line(page), c.page) << c.what;
    EXPECT_EQ(file_bytes(), before) << c.what;
    EXPECT_FALSE(site.exists("bbsd0001.log")) << c.what;
  }
}

TEST_F(MineMove, APlayerWithoutCellsCannotLayAMine) {
  craft();
  // This was taro's one cell, and without an own cell there is no place to lay a mine: owning
  // nothing gives no right to start anywhere, as it does for a claim.
  cell(5, 5) = CELL_CRATER;
  save();
  // Next to the crater, next to hanako's cell, a start cell, the crater.
  const int cells[][2] = {{5, 5}, {7, 7}, {6, 5}, {9, 9}, {10, 11}, {11, 10}, {7, 9}, {6, 6}};
  for (const auto& c : cells) {
    EXPECT_EQ(first_line(page_body(post(mine(c[0], c[1])))), "o_mine_error.html")
        << c[0] << "," << c[1];
  }
}

TEST_F(MineMove, AMineIsLaidHiddenAndTheTurnIsNotUsed) {
  std::string page;
  within_one_second([&] {
    craft();
    cell(4, 4) = CELL_CRATER;
    // A claim would have to wait 400 seconds, yet the lay goes through, and afterwards next_turn,
    // last_turn and last_update still hold their old values.
    player_table[taro].next_turn = static_cast<int32_t>(now + 400);  // waiting for a claim
    save();
    page = play(mine(5, 5));  // the crater at (4,4)
  });
  EXPECT_EQ(first_line(page), "o_mine.html");
  EXPECT_EQ(cell(4, 4), -taro);
  EXPECT_EQ(player_table[taro].mines_left, 2);
  EXPECT_EQ(player_table[taro].mines_buried, 1);
  EXPECT_EQ(player_table[taro].score, 1);
  EXPECT_EQ(player_table[taro].next_turn, now + 400);
  EXPECT_EQ(player_table[taro].last_turn, 0);
  EXPECT_EQ(game_header.last_update, now - 3600);
  EXPECT_EQ(std::string(player_table[taro].comment), "boom");
  // Unlike the entry of a claim this one has no coordinates, so the log does not give the mine's
  // place away.
  EXPECT_EQ(log(), std::string("\n") + log_time() + " " + euc("地雷を設置") + " host : 192.0.2.1\ntaro" +
                       euc("「boom」") + "\n");
  expect_invariants();

  // A second one right after, and a third: the hand empties.
  play(mine(7, 6, nullptr));
  EXPECT_EQ(cell(6, 5), -taro);
  EXPECT_EQ(std::string(player_table[taro].comment), "boom");
  play(mine(5, 7, "last"));
  EXPECT_EQ(player_table[taro].mines_left, 0);
  EXPECT_EQ(player_table[taro].mines_buried, 3);
  EXPECT_EQ(player_table[taro].next_turn, now + 400);
  // The cell (5,4) from 0 is free and touches taro's (5,5), so the empty hand is the reason for
  // this answer.
  EXPECT_EQ(first_line(play(mine(6, 5))), "o_mine_nothing.html");
  EXPECT_NE(log().find(euc("「(コメント無し)」")), std::string::npos) << log();
  expect_invariants();
}

TEST_F(MineMove, LayingOnTheMoversOwnHiddenMineSetsItOff) {
  std::string page;
  within_one_second([&] {
    craft();
    cell(4, 5) = static_cast<int8_t>(-taro);
    cell(3, 4) = static_cast<int8_t>(taro);
    save();
    page = play(mine(5, 6));  // (4,5)
  });
  EXPECT_EQ(first_line(page), "o_mine_expl.html");
  EXPECT_NE(page.find("owner=taro "), std::string::npos) << page;
  EXPECT_EQ(cell(4, 5), CELL_CRATER);
  EXPECT_EQ(cell(5, 5), CELL_CRATER);  // the mover's cells in the blast
  EXPECT_EQ(cell(3, 4), CELL_CRATER);
  EXPECT_EQ(cell(3, 5), CELL_CRATER);  // and the empty ones
  // The mine being laid is spent although it never gets buried: 3 goes to 2, while the buried
  // count drops from 1 to 0 for the one that went off.
  EXPECT_EQ(player_table[taro].mines_left, 2);
  EXPECT_EQ(player_table[taro].mines_buried, 0);
  EXPECT_EQ(player_table[taro].score, 0);
  EXPECT_EQ(log(), std::string("\n") + log_time() + " x:05 y:06 " + euc("自分の地雷で自爆") +
                       " host : 192.0.2.1\ntaro" + euc("「boom」") + "\n");
  expect_invariants();
}

TEST_F(MineMove, LayingOnAnotherPlayersHiddenMineHandsTheMoversCellsOver) {
  std::string page;
  within_one_second([&] {
    craft();
    cell(6, 6) = static_cast<int8_t>(-hanako);  // a start position: it stays a crater
    cell(7, 7) = static_cast<int8_t>(taro);
    cell(7, 5) = static_cast<int8_t>(-hanako);   // another mine of hanako's in the blast
    save();
    page = play(mine(7, 7, "oops"));  // (6,6)
  });
  EXPECT_EQ(first_line(page), "o_mine_expl.html");
  EXPECT_NE(page.find("owner=hanako "), std::string::npos) << page;
  // After a lay the cell of the exploded mine is a crater, whereas a claim of such a cell leaves
  // it to the mine's owner.
  EXPECT_EQ(cell(6, 6), CELL_CRATER);
  EXPECT_EQ(cell(5, 5), hanako);
  EXPECT_EQ(cell(7, 7), hanako);
  EXPECT_EQ(cell(7, 5), -hanako);
  EXPECT_EQ(cell(6, 7), CELL_CRATER);
  // Of hanako's two mines one went off. The one at (7,5) lies in the blast but is neither set off
  // nor removed.
  EXPECT_EQ(player_table[hanako].mines_buried, 1);
  EXPECT_EQ(player_table[taro].mines_left, 2);
  EXPECT_EQ(player_table[taro].mines_buried, 0);
  // (9,9) was hanako's before, and (5,5) and (7,7) come over from taro.
  EXPECT_EQ(player_table[hanako].score, 3);
  EXPECT_EQ(log(), std::string("\n") + log_time() + " x:07 y:07 " + euc("地雷を設置しようとして逆に") + "hanako" +
                       euc("の地雷を踏む") + " host : 192.0.2.1\ntaro" + euc("「oops」") + "\n");
  expect_invariants();
}

TEST_F(MineMove, ADeadCellTakesNoMine) {
  for (int code : {-100, -21, 21, 99, 102, 127}) {
    craft();
    // The cell touches taro's (5,5), so its code is the one thing that stands against the lay.
    cell(4, 4) = static_cast<int8_t>(code);
    save();
    const std::string before = file_bytes();
    EXPECT_EQ(first_line(play(mine(5, 5))), "o_mine_error.html") << code;
    EXPECT_EQ(file_bytes(), before) << code;
  }
}

TEST_F(MineMove, TheMinePageHasItsOwnPlaceholders) {
  std::string page;
  within_one_second([&] {
    craft();
    player_table[taro].next_turn = static_cast<int32_t>(now + 125);
    save();
    page = play(mine(5, 5));
  });
  // This page leaves {revers} and {now} unfilled and gives nexttime without seconds, both unlike
  // the claim page. The last update is still an hour old, because a lay does not touch it.
  EXPECT_EQ(page, "o_mine.html\nrevers={revers} refresh=125 nexttime=" +
                      utc_text(now + 125, "%Y/%m/%d(%a) %H:%M") +
                      " now={now} owner=Administrator reload=game.cgi?log=1 last=" +
                      utc_text(now - 3600, "%a %b %e %H:%M:%S %Y") +
                      "\n|{message}{log}{start_time}{ map}{}\n");
}

// A laid mine is hidden: the game page's board reads as before the lay, its
// cell an empty one that is clickable like any free cell next to an owner.
TEST_F(MineMove, TheGamePageShowsALaidMineAsAnEmptyCell) {
  save();
  // With the board as the whole template, the two pages can be compared in full without log
  // entries or times making them differ.
  site.write_file("o_view.html", "{map}\n");
  const std::string before = page_body(site.get("log=1"));
  ASSERT_NE(before.find("OnClick=\"s(5,5)\" onMouseOut=\"this.src='gifs/00.gif'\" "
                        "onMouseOver=\"this.src='gifs/c.gif'\""),
            std::string::npos);
  EXPECT_EQ(first_line(play(mine(5, 5))), "o_mine.html");
  EXPECT_EQ(cell(4, 4), -taro);
  EXPECT_EQ(page_body(site.get("log=1")), before);
}

// A damaged file may hold any count: a mine move moves none past the ends
// of the 32-bit range.
TEST_F(MineMove, CountersAtTheEndsOfTheirRangeStayThere) {
  // The extreme counts are put in after the counts are settled and before the image is written.
  // The lay would take INT32_MAX one up, and the explosion further down would take INT32_MIN one
  // down.
  settle_counts();
  player_table[taro].mines_buried = INT32_MAX;
  site.write_file("data0001.cgi", game_image());
  EXPECT_EQ(first_line(play(mine(5, 5))), "o_mine.html");
  EXPECT_EQ(cell(4, 4), -taro);
  EXPECT_EQ(player_table[taro].mines_buried, INT32_MAX);

  craft();
  cell(4, 4) = static_cast<int8_t>(-hanako);
  settle_counts();
  player_table[hanako].mines_buried = INT32_MIN;
  site.write_file("data0001.cgi", game_image());
  EXPECT_EQ(first_line(play(mine(5, 5))), "o_mine_expl.html");
  EXPECT_EQ(cell(4, 4), CELL_CRATER);
  EXPECT_EQ(player_table[hanako].mines_buried, INT32_MIN);
}

}  // namespace
