#pragma once
// One game's result, computed from its log alone by replaying it.

#include <cstddef>
#include <string>
#include <vector>

#include "history/game_logs.h"
#include "history/replay.h"

struct GameSummary {
  std::string start_time;  // the start entry's time text
  std::string last_time;   // the time of the last move
  bool ended = false;
  std::size_t moves = 0;   // move entries replayed
  std::vector<std::string> names;
  std::vector<int> cells;  // each name's cells after the last good step
  ReplayStop stop;
};

// `roster`: the current game's players, empty for an archive (history/replay.h).
GameSummary summarize_game(const GameLog& log, int mine_range, std::vector<std::string> roster = {});
