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
  std::size_t moves = 0;   // move entries replayed, neither the start nor the end
  std::vector<std::string> names;
  std::vector<int> cells;  // each name's cells after the last good step
  std::vector<std::string> winners;  // the most cells at the end entry, all who share it
  int mine_range = 1;      // the blast range of the replay
  ReplayStop stop;
};

// `roster`: the current game's players, empty for an archive (history/replay.h).
GameSummary summarize_game(const GameLog& log, int mine_range, std::vector<std::string> roster = {});

// The blast range that the administrator set is today's; an archive may
// have been played under another. True for a stop that another range could
// avoid: a fault of the rules on the replayed board.
bool range_may_explain(const ReplayStop& stop);
// An archive's summary under the first range from 1 to MINE_RANGE_MAX under
// which its whole log checks out, when `current` stops it at a fault that
// another range could avoid; under `current` otherwise.
constexpr int MINE_RANGE_MAX = 8;
GameSummary summarize_archive(const GameLog& log, int current);
// The same search, when the replay under `current` stopped with `stop`:
// the range found, or `current` when none checks out.
int range_played(const GameLog& log, int current, const ReplayStop& stop);

// The names with the most cells, in `names`' order; none for no names.
std::vector<std::string> winners_of(const std::vector<std::string>& names, const std::vector<int>& cells);
