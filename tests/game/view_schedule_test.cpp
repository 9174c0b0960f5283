// The schedule of the game page at fixed moments: every boundary between two
// outcomes one second before, at and after it, with starts off every grid
// and halves that truncate, so that a comparison off by one shows.

#include "game/view_schedule.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "store/game_state.h"
#include "support/cgi_runner.h"
#include "support/game_image.h"
#include "support/in_site_dir.h"
#include "support/japanese_text.h"
#include "support/utc_text.h"

namespace {

constexpr int64_t DAY = 86400;
// An odd moment, on no round grid: the stored start of every case.
constexpr int64_t BASE = 1800000001;
constexpr int64_t AT_NOW = LLONG_MIN;  // last_update: the time of the view

// Runs in a fresh directory, which takes the game's log, in UTC.
class Schedule : public InSiteDir {};

// A game of one hour with turns of ten minutes and a start every day; times
// relative to BASE.
void load_game_at(int32_t state, int64_t start, int64_t next, int64_t last) {
  reset_game_state();
  game_header.turn_seconds = 600;
  game_header.end_seconds = 3600;
  game_header.restart_seconds = static_cast<int32_t>(DAY);
  game_header.start_time = static_cast<int32_t>(BASE + start);
  game_header.next_start = static_cast<int32_t>(BASE + next);
  game_header.last_update = static_cast<int32_t>(BASE + last);
  game_header.state = state;
  game_header.player_count = 1;
  set_field_text(player_table[1].name, "alice");
}

// The schedule as a view runs it, with the data file's bytes kept in memory:
// each store, and the save at the end when something is left changed.
struct Viewed {
  ScheduleResult result;
  std::string file;  // the bytes the view leaves stored
  std::vector<std::string> stores;
};

Viewed view_at(int64_t now) {
  Viewed v;
  v.file = game_image();
  v.result = run_schedule(1, now, [&v] { v.stores.push_back(v.file = game_image()); });
  if (v.result.changed) v.file = game_image();
  return v;
}

enum class Msg { NONE, START, END };

std::string message(Msg m, int64_t next) {
  if (m == Msg::START) return euc("ゲーム開始時刻は " + utc_text(next) + " です。");
  if (m == Msg::END) return euc("ゲームは終了しました。<p>次の開始時刻は " + utc_text(next) + " です。");
  return "";
}

struct BoundaryCase {
  const char* name;
  int32_t state;
  int64_t start, next, last;  // before the view, relative to BASE
  int64_t view;               // relative to BASE
  // After the view:
  int32_t state_after;
  int64_t start_after, next_after, last_after;
  Msg msg;  // naming next_after
  bool saved;
};

// start_game leaves last_update at the view; end_game puts it on the forced
// end, start + 3600. With N = BASE + DAY + 10000 and L = BASE + 3600 (both
// odd), the half-way point N / 2 + (L + T) / 2 is BASE + 50299, one second
// before the midpoint of the sum.
constexpr int64_t N = DAY + 10000;
constexpr int64_t HALF_WAY = 50299;

const BoundaryCase BOUNDARY_CASES[] = {
    // A | B: the first start of a new game.
    {"A: a second before the first start", 0, 0, 0, -5000, -1, 0, 0, 0, -5000, Msg::START, false},
    {"B: at the first start", 0, 0, 0, -5000, 0, 1, 0, 0, -5000, Msg::NONE, true},
    {"B: a second after the first start", 0, 0, 0, -5000, 1, 1, 0, 0, -5000, Msg::NONE, true},
    // B | C: the forced end of a running game; the next start on its grid.
    {"B: a second before the forced end", 1, 0, 0, 100, 3599, 1, 0, 0, 100, Msg::NONE, false},
    {"C: at the forced end", 1, 0, 0, 100, 3600, 2, 0, DAY, 3600, Msg::END, true},
    {"C: a second after the forced end", 1, 0, 0, 100, 3601, 2, 0, DAY, 3600, Msg::END, true},
    // C | D: the half-way point of the pause.
    {"C: a second before the half-way point", 2, 0, N, 3600, HALF_WAY - 1,
     2, 0, N, 3600, Msg::END, false},
    {"D: at the half-way point", 2, 0, N, 3600, HALF_WAY, 3, N, N, AT_NOW, Msg::START, true},
    {"D: a second after the half-way point", 2, 0, N, 3600, HALF_WAY + 1,
     3, N, N, AT_NOW, Msg::START, true},
    // D | E: the next start, seen first after the half-way point.
    {"D: a second before the next start", 2, 0, N, 3600, N - 1, 3, N, N, AT_NOW, Msg::START, true},
    {"E: at the next start", 2, 0, N, 3600, N, 1, N, N, AT_NOW, Msg::NONE, true},
    {"E: a second after the next start", 2, 0, N, 3600, N + 1, 1, N, N, AT_NOW, Msg::NONE, true},
    // E | F: the next game's own end. The game that F ends is the one that
    // began at the stored start: the start after it lies on that start's
    // grid, not on the grid of N.
    {"E: a second before the next game's end", 2, 0, N, 3600, N + 3599,
     1, N, N, AT_NOW, Msg::NONE, true},
    {"F: at the next game's end", 2, 0, N, 3600, N + 3600, 3, 2 * DAY, 2 * DAY, AT_NOW, Msg::START, true},
    {"F: a second after the next game's end", 2, 0, N, 3600, N + 3601,
     3, 2 * DAY, 2 * DAY, AT_NOW, Msg::START, true},
    // F's end takes the first grid point strictly after the view plus a
    // turn: a view at BASE + 3 DAY - 600 puts the next start on BASE + 4 DAY.
    {"F: a view a turn and a second before a grid point", 2, 0, N, 3600, 3 * DAY - 601,
     3, 3 * DAY, 3 * DAY, AT_NOW, Msg::START, true},
    {"F: a view a turn before a grid point", 2, 0, N, 3600, 3 * DAY - 600,
     3, 4 * DAY, 4 * DAY, AT_NOW, Msg::START, true},
    // A waiting game: its start is both S and N.
    {"A: a second before a waiting game's start", 3, N, N, HALF_WAY, N - 1,
     3, N, N, HALF_WAY, Msg::START, false},
    {"B: at a waiting game's start", 3, N, N, HALF_WAY, N, 1, N, N, HALF_WAY, Msg::NONE, true},
    // A waiting game whose start is not N (a damaged file) plays out its
    // stored time, then ends as C.
    {"B: a second before a waiting game's forced end", 3, 0, N, 3600, 3599,
     1, 0, N, 3600, Msg::NONE, true},
    {"C: at a waiting game's forced end", 3, 0, N, 3600, 3600, 2, 0, DAY, 3600, Msg::END, true},
};

TEST_F(Schedule, EveryOutcomeBoundaryFallsOnItsSecond) {
  for (const BoundaryCase& c : BOUNDARY_CASES) {
    load_game_at(c.state, c.start, c.next, c.last);
    const std::string before = game_image();
    const int64_t now = BASE + c.view;
    Viewed v = view_at(now);
    EXPECT_EQ(game_header.state, c.state_after) << c.name;
    EXPECT_EQ(game_header.start_time, BASE + c.start_after) << c.name;
    EXPECT_EQ(game_header.next_start, BASE + c.next_after) << c.name;
    EXPECT_EQ(game_header.last_update, c.last_after == AT_NOW ? now : BASE + c.last_after) << c.name;
    EXPECT_EQ(v.result.message, message(c.msg, BASE + c.next_after)) << c.name;
    // Nothing changed is nothing stored; whatever changed is stored whole.
    EXPECT_EQ(v.file != before, c.saved) << c.name;
    EXPECT_EQ(v.file, game_image()) << c.name;
  }
}

// Outcome F stores after its end and again after its start. A view killed
// between the two leaves the game finished at its stored start on a cleared
// board, with the next start on that start's grid; the next view completes
// the start, as the view that was cut would have.
TEST_F(Schedule, AViewCutBetweenTheEndAndTheStartOfFIsCompletedByTheNext) {
  load_game_at(STATE_FINISHED, 0, N, 3600);
  const int64_t now = BASE + N + 3600;
  Viewed whole = view_at(now);
  ASSERT_EQ(whole.stores.size(), 3u);  // the start found due, F's end, F's start
  const std::string finished_state = whole.stores[1];

  load_game_image(finished_state);
  EXPECT_EQ(game_header.state, STATE_FINISHED);
  EXPECT_EQ(game_header.start_time, BASE);
  EXPECT_EQ(game_header.next_start, BASE + 2 * DAY);
  EXPECT_EQ(game_header.last_update, BASE + 3600);
  EXPECT_EQ(game_header.player_count, 0);

  Viewed next = view_at(now);
  EXPECT_EQ(next.file, whole.file);
  EXPECT_EQ(next.result.message, whole.result.message);
}

}  // namespace
