#pragma once
// What a step on the game's files gives back when it fails: the step, and
// the error of the system call that failed. One vocabulary for both
// programs; each answers it in its own way (game.cgi through fatal_error,
// history.cgi with a page and a status).

#include <cerrno>

enum class StoreStep {
  none,            // no failure
  game_data_open,  // the data file: opened, or found to hold no game
  game_data_lock,  // its lock not had within the bounded wait, or refused
  game_data_read,  // its whole image not read
  game_data_write,
  bbs_data_open,   // a log or an archive
  bbs_data_read,
  bbs_data_write,
};

struct StoreError {
  StoreStep step = StoreStep::none;
  int error = 0;  // the system's error; 0 for a read that ended early
  explicit operator bool() const { return step != StoreStep::none; }
};

// The step's fixed text, as the error page and the error log show it. The
// lock is part of the open: "game data open".
constexpr const char* store_step_text(StoreStep step) {
  switch (step) {
    case StoreStep::none: break;
    case StoreStep::game_data_open:
    case StoreStep::game_data_lock: return "game data open";
    case StoreStep::game_data_read: return "game data read";
    case StoreStep::game_data_write: return "game data write";
    case StoreStep::bbs_data_open: return "bbs data open";
    case StoreStep::bbs_data_read: return "bbs data read";
    case StoreStep::bbs_data_write: return "bbs data write";
  }
  return "";
}

// No file of that name, or one that holds no game (game_file.h): the
// visitor's mistake, or a game not yet made, rather than a fault.
constexpr bool is_missing(const StoreError& e) {
  return (e.step == StoreStep::game_data_open || e.step == StoreStep::bbs_data_open) && e.error == ENOENT;
}
