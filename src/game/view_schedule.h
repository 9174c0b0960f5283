#pragma once
// The schedule that every view of the game page runs: it ends a game whose
// time is up, clears the board for the next one half-way through the pause
// and starts a waiting game when its start has come.

#include <cstdint>
#include <functional>
#include <string>

struct ScheduleResult {
  bool changed = false;  // the loaded game must be saved
  std::string message;   // for the page; empty while a game runs
};

// Works on the loaded game; `now` is the time of the view. `store` saves
// the game: it runs after each end and each start of a game, and `changed`
// then tells only of what came after the last one.
ScheduleResult run_schedule(uint32_t game, int64_t now, const std::function<void()>& store = {});
