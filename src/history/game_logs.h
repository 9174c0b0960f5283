#pragma once
// Reading a game's logs for the history: the current log (0) or archive
// 1..9, opened read-only under the log's shared lock and streamed in
// fixed-size pieces, so that a log of any size costs bounded memory. Only
// the names built from the game number and the log number are opened.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "history/log_entry.h"

struct GameLog {
  int fd = -1;
  std::size_t size = 0;
};

enum class LogOpenFault { none, missing, unreadable };

struct LogOpening {
  LogOpenFault fault = LogOpenFault::none;
  GameLog log;
};

// The caller holds the data file's shared lock, taken first as every writer does.
LogOpening open_game_log(uint32_t game, int which);
void close_game_log(GameLog& log);
// Feeds the whole log to the parser from its start and finishes it; false
// when a read failed (what was read has been fed).
bool stream_game_log(const GameLog& log, LogParser& parser);
