/*
 * Plays claims of a cell through the whole program: a test builds a game in memory, writes it to
 * the game file, posts a move as taro, and then checks the page, the stored board, the player
 * records or the log. Moves count cells from 1 while cell() counts from 0, so claim(7, 7) is
 * checked at cell(6, 6). Where times are compared, the game is built and played inside
 * within_one_second, so that the setup, the move and the checks share one value of `now`. A change
 * made in memory has to reach the file before the move is played, because the move works on the
 * file.
 */
#include <gtest/gtest.h>

#include <climits>

#include "move_site.h"

namespace {

class ClaimMove : public MoveSite {
 protected:
  // Slots in player_table, given anew by each craft(). On the board a slot marks an owned cell and
  // its negative a hidden mine, which leaves 0 free to mean an empty cell.
  int taro = 0, hanako = 0, jiro = 0;

  // Three players; taro owns (3,6), the cell left of the centre row's run.
  void craft() {
    new_game();
    // Tests compare the whole log with a single entry, or check that there is no log, so an entry
    // left by an earlier round has to go first.
    site.remove("bbsd0001.log");
    taro = add_player("taro");
    hanako = add_player("hanako");
    jiro = add_player("jiro");
  }
  void SetUp() override {
    MoveSite::SetUp();
    craft();
  }
  // A null comment stands for a form sent without a comment; the coordinates travel as text and
  // are counted from 1.
  Move claim(int x1, int y1, const char* comment = "go") {
    return Move{"taro", "secret1", 0, std::to_string(x1), std::to_string(y1), comment};
  }
  // Follows `now`, so it matches the entry only while `now` is still the time of the move.
  std::string log_time() const { return utc_text(now, "%m/%d %H:%M"); }
};

TEST_F(ClaimMove, TheTurnComesAtNextTurnExactlyAndNotASecondEarlier) {
  std::string page;
  within_one_second([&] {
    craft();
    // One second short of the turn: the claim is answered with the waiting page, and the board,
    // the log and next_turn stay as they were.
    player_table[taro].next_turn = static_cast<int32_t>(now + 1);
    save();
    page = play(claim(7, 7));
  });
  EXPECT_EQ(page.substr(0, page.find('\n')), "o_time.html");
  // The trailing space ends the number, so that refresh=10 or refresh=1800 would not pass for 1.
  EXPECT_NE(page.find("refresh=1 "), std::string::npos) << page;
  EXPECT_EQ(cell(6, 6), CELL_START);
  EXPECT_FALSE(site.exists("bbsd0001.log"));
  EXPECT_EQ(player_table[taro].next_turn, now + 1);

  within_one_second([&] {
    craft();
    // With next_turn equal to now the claim goes through, so the turn has come as soon as now >=
    // next_turn. Being zero seconds late, the player then waits the full 600.
    player_table[taro].next_turn = static_cast<int32_t>(now);
    save();
    page = play(claim(7, 7));
  });
  EXPECT_EQ(page.substr(0, page.find('\n')), "o_put.html");
  EXPECT_EQ(cell(6, 6), taro);
  EXPECT_EQ(player_table[taro].last_turn, now);
  EXPECT_EQ(game_header.last_update, now);
  EXPECT_EQ(player_table[taro].next_turn, now + 600);  // a full turn
}

TEST_F(ClaimMove, LatenessIsTakenOffTheNextWaitDownToHalfATurn) {
  struct Case {
    int turn_seconds, late, wait;
  } cases[] = {
      {600, 100, 500}, {600, 250, 350}, {600, 300, 300}, {600, 301, 300}, {600, 86400, 300},
      {601, 300, 301}, {601, 301, 300}, {601, 400, 300}, {1, 0, 1},       {1, 5, 0},
  };
  // The expected wait is the larger of turn - late and turn / 2 in whole numbers. With a turn of
  // 601, 300 late gives 301, while 400 late would give 201 and is held at 601 / 2 = 300. With a
  // turn of 1 the half is 0, so a late player may move again at once.
  for (const Case& c : cases) {
    within_one_second([&] {
      craft();
      game_header.turn_seconds = c.turn_seconds;
      player_table[taro].next_turn = static_cast<int32_t>(now - c.late);
      save();
      play(claim(7, 7));
    });
    EXPECT_EQ(player_table[taro].next_turn, now + c.wait)
        << "turn " << c.turn_seconds << " late " << c.late;
    EXPECT_EQ(player_table[taro].last_turn, now);
  }
}

TEST_F(ClaimMove, AHugeTurnLengthHoldsTheNextTurnAtTheLatestStoredTime) {
  within_one_second([&] {
    craft();
    // now + INT32_MAX does not fit the 32-bit field, so the sum has to be made in a wider type and
    // then held at INT32_MAX. A wrapped value would lie in the past and let the player move again
    // at once.
    game_header.turn_seconds = INT32_MAX;
    player_table[taro].next_turn = static_cast<int32_t>(now);
    save();
    play(claim(7, 7));
  });
  EXPECT_EQ(player_table[taro].next_turn, INT32_MAX);
  EXPECT_EQ(player_table[taro].last_turn, now);
}

TEST_F(ClaimMove, RefreshShowsTheSecondsLeftUpTo1800) {
  // The refresh is the smaller of the seconds left and 1800, and it is 1800 too when next_turn has
  // passed. The last case is 60 seconds late, so it gets past the turn check and is refused for
  // its place instead, which is how an error page comes to be shown with a past next_turn.
  struct Case {
    const char* page;
    int64_t next_turn_offset;
    const char* refresh;
    int x1, y1;
  } cases[] = {
      {"o_time.html", 1799, "refresh=1799 ", 7, 7},
      {"o_time.html", 1800, "refresh=1800 ", 7, 7},
      {"o_time.html", 1801, "refresh=1800 ", 7, 7},
      {"o_time.html", 90000, "refresh=1800 ", 7, 7},
      {"o_put_error.html", -60, "refresh=1800 ", 1, 1},  // next_turn in the past
  };
  for (const Case& c : cases) {
    std::string page;
    within_one_second([&] {
      craft();
      player_table[taro].next_turn = static_cast<int32_t>(now + c.next_turn_offset);
      save();
      page = play(claim(c.x1, c.y1));
    });
    EXPECT_EQ(page.substr(0, page.find('\n')), c.page);
    EXPECT_NE(page.find(c.refresh), std::string::npos) << page;
  }
}

// Claiming (7,7) counted from 1 with (6,7) of hanako, (5,7) of jiro and (4,7)
// of taro: both cells of the run turn to taro.
TEST_F(ClaimMove, ARunOfMixedOwnersClosedByTheMoverIsCaptured) {
  std::string page;
  within_one_second([&] {
    craft();
    cell(5, 6) = static_cast<int8_t>(hanako);
    cell(4, 6) = static_cast<int8_t>(jiro);
    cell(3, 6) = static_cast<int8_t>(taro);
    save();
    page = play(claim(7, 7, "capture"));
  });
  EXPECT_EQ(cell(6, 6), taro);
  EXPECT_EQ(cell(5, 6), taro);
  EXPECT_EQ(cell(4, 6), taro);
  // The score is the number of cells owned: (3,6), the two captured cells and the claimed one make
  // 4, and hanako's single cell is gone.
  EXPECT_EQ(player_table[taro].score, 4);
  EXPECT_EQ(player_table[hanako].score, 0);
  EXPECT_EQ(player_table[taro].mines_left, 3);  // 2 is below the bonus of 3
  EXPECT_EQ(player_table[taro].comment, std::string("capture"));
  EXPECT_NE(page.find("revers=2 "), std::string::npos) << page;
  // An entry starts with a newline, then has the time to the minute, the coordinates counted from
  // 1 and padded to two digits, the number of captured cells and the client, and on a second line
  // the name and the comment.
  EXPECT_EQ(log(), std::string("\n") + log_time() + " x:07 y:07 " + euc("奪取") +
                       ":02  host : 192.0.2.1\ntaro" + euc("「capture」") + "\n");
  expect_invariants();
}

// One claim at (7,7) counted from 0 whose rays meet every kind of closer;
// only the ray closed by the mover's cell captures.
TEST_F(ClaimMove, EveryCloserButTheMoversCellStopsARun) {
  within_one_second([&] {
    craft();
    game_header.mine_range = 1;
    // This clears the start cells as well, so each ray holds just what is put on it below.
    std::memset(game_header.map, 0, sizeof game_header.map);
    // left: run to the board's edge
    for (int x = 0; x < 7; ++x) cell(x, 7) = static_cast<int8_t>(x % 2 ? hanako : jiro);
    // right: run closed by an empty cell
    cell(8, 7) = static_cast<int8_t>(hanako);
    // up: run closed by a start cell
    cell(7, 6) = static_cast<int8_t>(jiro);
    cell(7, 5) = CELL_START;
    // down: run closed by a crater
    cell(7, 8) = static_cast<int8_t>(hanako);
    cell(7, 9) = CELL_CRATER;
    // up-left: run closed by the mover's own mine
    cell(6, 6) = static_cast<int8_t>(jiro);
    cell(5, 5) = static_cast<int8_t>(-taro);
    // up-right: run closed by another player's mine
    cell(8, 6) = static_cast<int8_t>(hanako);
    cell(9, 5) = static_cast<int8_t>(-hanako);
    // down-left: run of two closed by the mover
    cell(6, 8) = static_cast<int8_t>(hanako);
    cell(5, 9) = static_cast<int8_t>(jiro);
    cell(4, 10) = static_cast<int8_t>(taro);
    // down-right: the mover's cell next to it, so nothing to capture
    cell(8, 8) = static_cast<int8_t>(taro);
    save();
    play(claim(8, 8));
  });
  EXPECT_EQ(cell(7, 7), taro);
  // The one run that taro closes: (4,10) ends the run of (6,8) and (5,9), and these two are the
  // :02 in the log.
  EXPECT_EQ(cell(6, 8), taro);
  EXPECT_EQ(cell(5, 9), taro);
  for (int x = 0; x < 7; ++x) EXPECT_EQ(cell(x, 7), x % 2 ? hanako : jiro) << x;
  EXPECT_EQ(cell(8, 7), hanako);
  EXPECT_EQ(cell(7, 6), jiro);
  EXPECT_EQ(cell(7, 8), hanako);
  EXPECT_EQ(cell(6, 6), jiro);
  EXPECT_EQ(cell(8, 6), hanako);
  EXPECT_EQ(cell(5, 5), -taro);
  EXPECT_EQ(cell(9, 5), -hanako);
  EXPECT_NE(log().find(euc("奪取") + ":02  host"), std::string::npos) << log();
  expect_invariants();
}

TEST_F(ClaimMove, ACaptureOfMineBonusOrMoreEarnsOneMine) {
  struct Case {
    int run, mines_after;
  } cases[] = {{2, 3}, {3, 4}, {6, 4}};
  for (const Case& c : cases) {
    within_one_second([&] {
      craft();
      game_header.mine_bonus = 3;
      // Runs of hanako's cells left and right of (7,7) counted from 0.
      int left = c.run <= 3 ? c.run : 3, right = c.run - left;
      for (int k = 1; k <= left; ++k) cell(7 - k, 7) = static_cast<int8_t>(hanako);
      cell(7 - left - 1, 7) = static_cast<int8_t>(taro);
      cell(7, 8) = static_cast<int8_t>(taro);  // makes (7,7) claimable
      if (right > 0) {
        for (int k = 1; k <= right; ++k) cell(7 + k, 7) = static_cast<int8_t>(hanako);
        cell(7 + right + 1, 7) = static_cast<int8_t>(taro);
      }
      save();
      play(claim(8, 8));
    });
    EXPECT_EQ(player_table[taro].mines_left, c.mines_after) << "run " << c.run;
    // the run, the claimed cell, the closers, the neighbour
    EXPECT_EQ(player_table[taro].score, c.run + 1 + (c.run > 3 ? 2 : 1) + 1) << "run " << c.run;
    expect_invariants();
  }
}

TEST_F(ClaimMove, ClaimingTheMoversOwnMineBlowsUpTheMoversCells) {
  std::string page;
  within_one_second([&] {
    craft();
    // With range 1 the mine's neighbours are already the rim. There the mover's cells and the
    // empty ones turn to craters, while another player's cell stays. The explosion still uses up
    // the turn, so next_turn moves on and an entry is logged.
    cell(2, 2) = static_cast<int8_t>(-taro);
    cell(1, 1) = static_cast<int8_t>(taro);  // in the blast: becomes a crater
    cell(3, 2) = static_cast<int8_t>(taro);
    cell(2, 4) = static_cast<int8_t>(taro);  // outside range 1
    cell(1, 2) = static_cast<int8_t>(hanako);  // rim of range 1: untouched
    save();
    page = play(claim(3, 3, nullptr));
  });
  EXPECT_EQ(page.substr(0, page.find('\n')), "o_expl.html");
  EXPECT_NE(page.find("owner=taro "), std::string::npos) << page;
  EXPECT_NE(page.find("revers=0 "), std::string::npos) << page;
  EXPECT_EQ(cell(2, 2), CELL_CRATER);
  EXPECT_EQ(cell(1, 1), CELL_CRATER);
  EXPECT_EQ(cell(3, 2), CELL_CRATER);
  EXPECT_EQ(cell(2, 3), CELL_CRATER);  // empty neighbours become craters
  EXPECT_EQ(cell(2, 4), taro);
  EXPECT_EQ(cell(1, 2), hanako);
  EXPECT_EQ(player_table[taro].mines_buried, 0);
  EXPECT_EQ(player_table[taro].mines_left, 3);
  EXPECT_EQ(player_table[taro].next_turn, now + 540);  // a minute late
  EXPECT_EQ(std::string(player_table[taro].comment), "hello");  // no comment sent
  EXPECT_EQ(log(), std::string("\n") + log_time() + " x:03 y:03 " + euc("自爆") + "  host : 192.0.2.1\ntaro" +
                       euc("「(コメント無し)」") + "\n");
  expect_invariants();
}

TEST_F(ClaimMove, ClaimingAnotherPlayersMineHandsTheMoversCellsToTheOwner) {
  std::string page;
  within_one_second([&] {
    craft();
    // Range 2 sets the inner square apart from the rim: jiro's (11,11) at distance 1 is destroyed,
    // jiro's (8,12) at distance 2 survives. The mover's cells go to hanako at both distances, and
    // so does the cell of the mine itself.
    game_header.mine_range = 2;
    cell(10, 10) = static_cast<int8_t>(-hanako);
    cell(12, 12) = static_cast<int8_t>(taro);  // the rim: still taken
    cell(9, 10) = static_cast<int8_t>(taro);
    cell(11, 11) = static_cast<int8_t>(jiro);  // inner square: destroyed
    cell(8, 12) = static_cast<int8_t>(jiro);   // rim: survives
    cell(10, 11) = static_cast<int8_t>(hanako);
    player_table[jiro].next_turn = 0;
    save();
    page = play(Move{"taro", "secret1", 0, "11", "11", ""});
  });
  EXPECT_EQ(page.substr(0, page.find('\n')), "o_expl.html");
  EXPECT_NE(page.find("owner=hanako "), std::string::npos) << page;
  EXPECT_EQ(cell(10, 10), hanako);
  EXPECT_EQ(cell(12, 12), hanako);
  EXPECT_EQ(cell(9, 10), hanako);
  EXPECT_EQ(cell(11, 11), CELL_CRATER);
  EXPECT_EQ(cell(8, 12), jiro);
  EXPECT_EQ(cell(10, 11), hanako);
  EXPECT_EQ(player_table[hanako].mines_buried, 0);
  EXPECT_EQ(player_table[taro].score, 0);
  // (10,10), (12,12) and (9,10) are gained and (10,11) is kept, which makes 4.
  EXPECT_EQ(player_table[hanako].score, 4);
  EXPECT_EQ(log(), std::string("\n") + log_time() + " x:11 y:11 hanako" + euc("の地雷を踏む") +
                       " host : 192.0.2.1\ntaro" + euc("「(コメント無し)」") + "\n");
  expect_invariants();
}

TEST_F(ClaimMove, ACellThatMayNotBeClaimedChangesNothing) {
  // The coordinates are text so that the form can carry values no int holds. Taking 1 from
  // -2147483648 to count from 0 would overflow 32 bits, 99999999999 is too large from the start,
  // and 0 and 16 lie one step outside the range of 1 to 15.
  struct Case {
    const char* x1;
    const char* y1;
  } cases[] = {{"4", "7"},  // taro's own cell
               {"6", "7"},  // hanako's cell
               {"1", "1"},  // far from taro's cells
               {"0", "7"},  {"7", "16"}, {"-2147483648", "7"}, {"7", "-2147483648"},
               {"99999999999", "7"}};
  craft();
  cell(3, 6) = static_cast<int8_t>(taro);
  cell(5, 6) = static_cast<int8_t>(hanako);
  save();
  const std::string before = file_bytes();
  for (const Case& c : cases) {
    // The posts share one saved game: a refusal must leave the file as it was byte for byte, so
    // the next case starts from the same state.
    CgiResult r = post(Move{"taro", "secret1", 0, c.x1, c.y1, "nope"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string page = page_body(r);
    EXPECT_EQ(page.substr(0, page.find('\n')), "o_put_error.html") << c.x1 << "," << c.y1;
    EXPECT_EQ(file_bytes(), before) << c.x1 << "," << c.y1;
    EXPECT_FALSE(site.exists("bbsd0001.log"));
  }
}

TEST_F(ClaimMove, ADeadCellIsNeitherClaimedNorSetOff) {
  // Players have the codes 1 to 20 and their hidden mines -1 to -20, so -21 and 21 are the first
  // codes beyond them. The cell (4,6) touches taro's (3,6), so its place would do and the code
  // alone makes the claim fail.
  for (int code : {-128, -21, 21, 102}) {
    craft();
    cell(3, 6) = static_cast<int8_t>(taro);
    cell(4, 6) = static_cast<int8_t>(code);
    save();
    const std::string before = file_bytes();
    std::string page = play(claim(5, 7));
    EXPECT_EQ(page.substr(0, page.find('\n')), "o_put_error.html") << code;
    EXPECT_EQ(file_bytes(), before) << code;
  }
}

TEST_F(ClaimMove, ADeadCellStopsARun) {
  within_one_second([&] {
    craft();
    cell(5, 6) = static_cast<int8_t>(hanako);
    // If 50 counted as an opponent's cell, (5,6) and (4,6) would form a run closed by (3,6), and
    // both would turn to taro.
    cell(4, 6) = 50;
    cell(3, 6) = static_cast<int8_t>(taro);
    // Gives taro a cell beside the claimed (6,6), since the one at (3,6) is too far away to count
    // as a neighbour.
    cell(6, 5) = static_cast<int8_t>(taro);
    save();
    play(claim(7, 7));
  });
  EXPECT_EQ(cell(5, 6), hanako);
  EXPECT_EQ(cell(4, 6), 50);
  expect_invariants();
}

TEST_F(ClaimMove, APlayerWithoutCellsMayStartNextToAnybody) {
  within_one_second([&] {
    craft();
    // taro owns nothing on this board, so the claimed (4,6) has no cell of the mover beside it,
    // just this one of hanako's.
    cell(3, 6) = static_cast<int8_t>(hanako);
    save();
    play(claim(5, 7));
  });
  EXPECT_EQ(cell(4, 6), taro);
  EXPECT_EQ(player_table[taro].score, 1);
  expect_invariants();
}

TEST_F(ClaimMove, TheClaimPageFillsItsPlaceholdersAndEchoesTheRest) {
  std::string page;
  within_one_second([&] {
    craft();
    cell(5, 6) = static_cast<int8_t>(hanako);
    cell(4, 6) = static_cast<int8_t>(taro);
    player_table[taro].next_turn = static_cast<int32_t>(now);
    save();
    page = play(claim(7, 7));
  });
  // The owner reads Administrator when no mine went off. The end of the template holds names this
  // page does not fill, and they come back letter for letter with their braces; the space in {
  // map} keeps it from being the {map} placeholder.
  EXPECT_EQ(page, "o_put.html\nrevers=1 refresh=600 nexttime=" +
                      utc_text(now + 600, "%Y/%m/%d(%a) %H:%M:%S") +
                      " now=" + utc_text(now, "%Y/%m/%d(%a) %H:%M:%S") +
                      " owner=Administrator reload=game.cgi?log=1 last=" +
                      utc_text(now, "%a %b %e %H:%M:%S %Y") +
                      "\n|{message}{log}{start_time}{ map}{}\n");
}

TEST_F(ClaimMove, TheBoardAndRankingShowTheStateAfterTheMove) {
  // The template the other tests use has no working placeholder for the board or the ranking, so
  // this one is put in its place before the move.
  site.write_file("o_put.html", "{map}<hr>{user_gazou}\n");
  std::string page;
  within_one_second([&] {
    craft();
    save();
    page = play(claim(7, 7, "after"));
  });
  EXPECT_NE(page.find("<table cellspacing=\"0\" cellpadding=\"0\">"), std::string::npos) << page;
  EXPECT_EQ(page.find("OnClick"), std::string::npos);      // nothing to click on a result page
  EXPECT_NE(page.find("gifs/01.gif"), std::string::npos);  // taro's icon on the board
  EXPECT_NE(page.find(euc("地中の地雷")), std::string::npos);  // the ranking's header
  EXPECT_NE(page.find("after"), std::string::npos);        // taro's stored comment
}

TEST_F(ClaimMove, AMoveThroughAProxyLogsTheEscapedBoundedClientText) {
  // The forwarded text is logged in place of REMOTE_ADDR. The bound of 255 bytes holds for the
  // escaped text, and an entity is not cut in two: 200 letters and 13 entities of four bytes make
  // 252, and a fourteenth would make 256, so it is dropped whole.
  struct Case {
    std::string forwarded, logged;
  } cases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"\"a'&b\"", "&quot;a&#39;&amp;b&quot;"},
      {std::string(3000, 'h'), std::string(255, 'h')},
      {std::string(200, 'h') + "<<<<<<<<<<<<<<<", std::string(200, 'h') + "&lt;&lt;&lt;&lt;&lt;&lt;&lt;&lt;&lt;&lt;&lt;&lt;&lt;"},
  };
  for (const Case& c : cases) {
    within_one_second([&] {
      craft();
      save();
      play(claim(7, 7, "x"), {{"REMOTE_ADDR", "192.0.2.44"}, {"HTTP_X_FORWARDED_FOR", c.forwarded}});
    });
    EXPECT_EQ(log(), std::string("\n") + log_time() + " x:07 y:07 " + euc("奪取") + ":00  host : " + c.logged +
                         "\ntaro" + euc("「x」") + "\n");
  }
}

TEST_F(ClaimMove, TheDirectPeerIsLogged) {
  within_one_second([&] {
    craft();
    save();
    // Without a forwarded header the peer's own address is logged. The :00 says that the claim
    // captured nothing.
    play(claim(7, 7, "x"), {{"REMOTE_ADDR", "192.0.2.7"}});
  });
  EXPECT_EQ(log(), std::string("\n") + log_time() + " x:07 y:07 " + euc("奪取") +
                       ":00  host : 192.0.2.7\ntaro" + euc("「x」") + "\n");
}

// A damaged file may hold any count: a claim moves none past the ends of
// the 32-bit range.
TEST_F(ClaimMove, CountersAtTheEndsOfTheirRangeStayThere) {
  // A capture that earns a mine, for a player who holds the most there are.
  game_header.mine_bonus = 1;
  cell(8, 8) = static_cast<int8_t>(taro);  // next to (7,7)
  cell(6, 7) = static_cast<int8_t>(hanako);
  cell(5, 7) = static_cast<int8_t>(taro);
  // The counts are settled before the extreme value is put in, and the image is then written
  // directly, so that the file holds the value given here. The counts no longer agree with the
  // board, which is why this test makes no invariant check.
  settle_counts();
  player_table[taro].mines_left = INT32_MAX;
  site.write_file("data0001.cgi", game_image());
  play(claim(8, 8));
  EXPECT_EQ(cell(6, 7), taro);
  EXPECT_EQ(player_table[taro].mines_left, INT32_MAX);

  // A mine going off whose owner counts the fewest buried mines there are.
  craft();
  cell(3, 3) = static_cast<int8_t>(taro);
  cell(4, 4) = static_cast<int8_t>(-hanako);
  settle_counts();
  // The explosion takes one off the owner's buried mines, and INT32_MIN - 1 would wrap round to a
  // large positive count.
  player_table[hanako].mines_buried = INT32_MIN;
  site.write_file("data0001.cgi", game_image());
  play(claim(5, 5));
  EXPECT_EQ(cell(4, 4), hanako);
  EXPECT_EQ(player_table[hanako].mines_buried, INT32_MIN);
}

}  // namespace
