/*
 * Checks how end_game and start_game change the global game_header and player_table and the log
 * files of game 1. The tests fill those globals directly, call one of the two functions with a
 * game number and a time, then compare the result with fixed expectations. end_game is held to its
 * schedule arithmetic and its log entry, start_game to what it clears, what it keeps and how it
 * moves the old log aside.
 */
#include "rules/game_cycle.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "store/game_state.h"
#include "support/cgi_runner.h"
#include "support/in_site_dir.h"
#include "support/japanese_text.h"

namespace {

constexpr int64_t DAY = 86400;
const std::string END_ENTRY = euc("\nゲーム終了。\n");

int64_t now() { return static_cast<int64_t>(std::time(nullptr)); }

// Runs in a fresh directory, which holds the log of game 1, in UTC.
class GameCycle : public InSiteDir {
 protected:
  // The start is narrowed to 32 bits, so callers must pass one that fits. Other header fields,
  // such as next_start, keep their earlier values.
  void set_times(int64_t start, int32_t turn, int32_t end, int32_t restart) {
    game_header.start_time = static_cast<int32_t>(start);
    game_header.turn_seconds = turn;
    game_header.end_seconds = end;
    game_header.restart_seconds = restart;
  }
};

TEST_F(GameCycle, EndGamePutsTheNextStartOnTheGridAfterOneTurnFromNow) {
  struct Case {
    int64_t start_before_now;
    int32_t restart;
    // Seconds from the start to the first multiple of the period that lies strictly after now +
    // turn. Example: 300 seconds short of a day plus a 600 second turn is 300 past day 1, so day 2
    // is expected.
    int64_t next_after_start;
    const char* why;
  };
  const Case cases[] = {
      {3600, DAY, DAY, "an hour into the game"},
      {DAY + 3600, DAY, 2 * DAY, "a day and an hour later"},
      {DAY + 100, DAY, 2 * DAY, "a day later, turn still within the grid"},
      {DAY - 300, DAY, 2 * DAY, "one turn from now passes the grid point"},
      // now + turn - start is exactly 2 periods: the point after it.
      {2 * 1000 - 600, 1000, 3 * 1000, "exact multiple"},
      {3600, 0, 71 * 60, "period 0 is taken as 60 seconds"},
      {3600, -5, 71 * 60, "a negative period is taken as 60 seconds"},
      {3600, INT32_MIN, 71 * 60, "the most negative period"},
  };
  for (const Case& c : cases) {
    // One clock reading serves both the start and the call. A tick between two readings would turn
    // the exact multiple 2000 into 2001 and miss the boundary.
    const int64_t t = now();
    int64_t start = t - c.start_before_now;
    set_times(start, 600, 3600, c.restart);
    game_header.state = STATE_RUNNING;
    end_game(1, t);
    EXPECT_EQ(game_header.next_start, start + c.next_after_start) << c.why;
    // The planned end, start plus end_seconds, is expected here even when t is a day later.
    EXPECT_EQ(game_header.last_update, start + 3600) << c.why;
    EXPECT_EQ(game_header.state, STATE_RUNNING) << c.why;
  }
}

TEST_F(GameCycle, EndGameWritesTheEndEntry) {
  site_.write_file("bbsd0001.log", "old\n");
  set_times(now() - 60, 600, 3600, DAY);
  end_game(1, now());
  EXPECT_EQ(site_.read_file("bbsd0001.log"), "old\n" + END_ENTRY);
  EXPECT_EQ(game_header.last_update, game_header.start_time + 3600);  // ended early: still S + E
}

TEST_F(GameCycle, EndGameHoldsTimesBeyond32BitsToTheLargestStoredTime) {
  set_times(INT32_MAX - 10, INT32_MAX, INT32_MAX, INT32_MAX);
  end_game(1, now());
  EXPECT_EQ(game_header.last_update, INT32_MAX);
  EXPECT_EQ(game_header.next_start, INT32_MAX);

  // Start plus length is twice INT32_MIN, so this covers the lower bound.
  set_times(INT32_MIN, INT32_MIN, INT32_MIN, 1);
  end_game(1, now());
  EXPECT_EQ(game_header.last_update, INT32_MIN);
}

TEST_F(GameCycle, StartGameEmptiesRosterAndBoardAndOpensAFreshLog) {
  site_.write_file("bbsd0001.log", "previous game\n");
  set_field_text(player_table[0].name, "Administrator");
  set_field_text(player_table[0].mail, "admin@example.com");
  // Slot 0 is left out because it must survive byte for byte. The values are nonzero so that an
  // uncleared field shows.
  for (int s = 1; s <= MAX_PLAYERS; ++s) {
    PlayerRecord& p = player_table[s];
    p.icon = s;
    p.score = 3;
    set_field_text(p.name, "player");
    set_field_text(p.password, "secret");
    set_field_text(p.mail, "p@example.com");
    set_field_text(p.comment, "hello");
    p.last_turn = p.next_turn = 1000;
    p.mines_left = p.mines_buried = 4;
    p.wrong_passwords_until = 0x5a;
  }
  PlayerRecord admin = player_table[0];
  std::memset(game_header.map, 7, sizeof game_header.map);
  game_header.player_count = 20;
  // Differs from t, which shows that the log heading takes its time from next_start while
  // last_update takes t.
  game_header.next_start = 986158800;  // 2001-04-01 21:00 UTC
  const int64_t t = now();
  start_game(1, t);

  EXPECT_EQ(game_header.player_count, 0);
  EXPECT_EQ(std::memcmp(&player_table[0], &admin, sizeof admin), 0);
  for (int s = 1; s <= MAX_PLAYERS; ++s) {
    const PlayerRecord& p = player_table[s];
    EXPECT_STREQ(p.name, "");
    EXPECT_STREQ(p.password, "");
    EXPECT_STREQ(p.mail, "");
    // The OR is zero only if all six fields are.
    EXPECT_EQ(p.icon | p.score | p.last_turn | p.next_turn | p.mines_left | p.mines_buried, 0);
    EXPECT_STREQ(p.comment, "hello");
    EXPECT_EQ(p.wrong_passwords_until, 0x5a);
  }
  int starts = 0, empty = 0;
  for (int8_t c : game_header.map) starts += c == CELL_START, empty += c == CELL_EMPTY;
  EXPECT_EQ(starts, 8);
  EXPECT_EQ(empty, 217);
  EXPECT_EQ(game_header.last_update, t);
  EXPECT_EQ(game_header.next_start, 986158800);
  EXPECT_EQ(site_.read_file("bbsd0001.log.1"), "previous game\n");
  EXPECT_EQ(site_.read_file("bbsd0001.log"),
            euc("---------------------------------\n2001/04/01(Sun) 21:00 ゲーム開始\n"
                "---------------------------------\n"));
}

}  // namespace
