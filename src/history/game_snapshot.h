#pragma once
// The game's data file as the history needs it: opened for reading under its
// shared lock and copied out (board, names, icons, blast range, start) before a
// replay takes over the process-wide state. Passwords and mail addresses
// are loaded with the file and never copied. The lock is held only while
// the page opens the logs it reads (game_logs.h), so that they match the
// file; close_game_snapshot lets it go before any log is read or any page
// made, and no reader holds up a move for longer than that.

#include <cstdint>
#include <string>
#include <vector>

#include "history/page_validator.h"
#include "store/game_file.h"
#include "store/game_state.h"

struct GameSnapshot {
  GameFile file;
  int8_t board[BOARD_CELLS] = {};
  std::vector<std::string> names;  // slots 1..player_count
  std::vector<int> icons;          // the same slots' icons
  int mine_range = 1;
  int64_t start_time = 0;  // the game's start as the administrator left it
  // The file's identity and everything of it that a page may show (all but
  // the players' passwords, mail addresses and reminder times).
  PageValidator identity;
};

// Opens the data file under its shared lock and loads it (store/game_file.h),
// giving back the failure of either; never ends the process: the history
// answers with a page of its own.
StoreError open_game_snapshot(uint32_t game, GameSnapshot& snapshot);
// Lets the lock go; what was copied out stays.
void close_game_snapshot(GameSnapshot& snapshot);

// An icon for each replayed name: the current game's players keep their
// icons (`from_file`), every other name takes the lowest icon nobody has.
std::vector<int> icons_for(const std::vector<std::string>& names, const GameSnapshot& snapshot,
                           bool from_file);
