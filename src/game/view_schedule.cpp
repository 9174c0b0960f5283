#include "game/view_schedule.h"

#include <functional>

#include "rules/game_cycle.h"
#include "page/messages.h"
#include "io/time_text.h"
#include "store/game_state.h"

namespace {

enum class Outcome {
  START_AHEAD,       // the game's first start lies in the future
  IN_GAME,           // within the current game's time
  FIRST_HALF_PAUSE,  // over, and the board not yet cleared
  CLEARED,           // board cleared, the next game has not begun
  NEXT_STARTED,      // the next game's start has come
  NEXT_MISSED,       // the next game's own time has passed as well
};

enum class Message { NONE, START, END };

// The view's changes, and how they are stored before the schedule logs on.
struct Run {
  ScheduleResult& r;
  const std::function<void()>& store;
  int64_t now;  // the view's time, which an end and a start it makes take too
  int32_t found_start;  // start_time as the view loaded it
};

// A new state is a change to save.
void set_state(ScheduleResult& r, int32_t state) {
  game_header.state = state;
  r.changed = true;
}

// An end, and a start, is stored as soon as it is made, before the schedule
// logs anything more: a view cut short (a kill, a full disk) then leaves a
// stored game from which the next view redoes just the step that was cut,
// and that step's log holds nothing of a later one. An end is stored as a
// finished game, a start as a waiting one.
void finish(uint32_t game, Run& run) {
  end_game(game, run.now);
  set_state(run.r, STATE_FINISHED);
  if (run.store) {
    run.store();
    run.r.changed = false;
  }
}

void restart(uint32_t game, Run& run) {
  start_game(game, run.now);
  game_header.start_time = game_header.next_start;
  set_state(run.r, STATE_WAITING);
  if (run.store) {
    run.store();
    run.r.changed = false;
  }
}

// Decides the outcome; on the way it ends a game whose time is up and, from
// the half-way point of the pause, clears the board for the next one. Every
// sum of times is taken in 64 bits; the fields are 32-bit.
Outcome decide(uint32_t game, int64_t now, Run& run) {
  GameHeader& h = game_header;
  if (h.next_start == h.start_time && h.next_start > now) return Outcome::START_AHEAD;
  if (int64_t{h.start_time} + h.end_seconds > now && h.state != STATE_FINISHED) return Outcome::IN_GAME;
  if (h.state <= STATE_RUNNING) finish(game, run);
  // Half-way between one turn after the end and the next start.
  const int64_t half_way = h.next_start / 2 + (int64_t{h.last_update} + h.turn_seconds) / 2;
  if (now < half_way) return Outcome::FIRST_HALF_PAUSE;
  if (h.state != STATE_WAITING) restart(game, run);
  if (now < h.next_start) return Outcome::CLEARED;
  if (now < int64_t{h.next_start} + h.end_seconds) return Outcome::NEXT_STARTED;
  return Outcome::NEXT_MISSED;
}

Message in_game(ScheduleResult& r) {
  switch (game_header.state) {
    case STATE_RUNNING: return Message::NONE;
    case STATE_CREATED:
    case STATE_WAITING: set_state(r, STATE_RUNNING); return Message::NONE;
    default: set_state(r, STATE_FINISHED); return Message::END;
  }
}

Message apply(Outcome o, uint32_t game, Run& run) {
  GameHeader& h = game_header;
  ScheduleResult& r = run.r;
  switch (o) {
    case Outcome::START_AHEAD: return Message::START;
    case Outcome::IN_GAME: return in_game(r);
    case Outcome::FIRST_HALF_PAUSE:
      if (h.state == STATE_WAITING) finish(game, run);
      if (h.state != STATE_FINISHED) set_state(r, STATE_FINISHED);
      return Message::END;
    case Outcome::CLEARED:
      if (h.state != STATE_WAITING) {
        h.start_time = h.next_start;
        set_state(r, STATE_WAITING);
      }
      return Message::START;
    case Outcome::NEXT_STARTED:
      h.start_time = h.next_start;
      set_state(r, STATE_RUNNING);
      return Message::NONE;
    case Outcome::NEXT_MISSED:
      // The game that ends is the one the view found: a start made above
      // moved start_time on to N, which need not lie on that game's grid.
      h.start_time = run.found_start;
      finish(game, run);
      restart(game, run);  // start_time becomes N as end_game left it
      return Message::START;
  }
  return Message::NONE;
}

std::string message_text(Message m) {
  if (m == Message::NONE) return {};
  std::string when = local_time_text(game_header.next_start, DATE_MINUTES);
  if (m == Message::START) return START_TIME_BEFORE + when + START_TIME_AFTER;
  return GAME_OVER_NEXT_START_BEFORE + when + START_TIME_AFTER;
}

}  // namespace

ScheduleResult run_schedule(uint32_t game, int64_t now, const std::function<void()>& store) {
  ScheduleResult r;
  Run run{r, store, now, game_header.start_time};
  Outcome o = decide(game, now, run);
  r.message = message_text(apply(o, game, run));
  return r;
}
