#pragma once
// Reading a game's logs for the history: the current log (0) or archive
// 1..9, opened read-only and streamed in fixed-size pieces, so that a log of
// any size costs bounded memory. Only the names built from the game number
// and the log number are opened.
//
// No lock is held while a log is read. Every writer of the current log (an
// append, a cut back, a rotation) holds the data file's exclusive lock, so
// a log opened under the data file's shared lock holds, up to the size
// noted then, bytes that no request rewrites afterwards: later entries go
// past that size, and a rotation renames the file, which the open
// descriptor keeps. An archive is never written again. (A start retried
// after a kill empties a log that holds only its own start entry and
// writes the entry again; a reader then at most finds the log cut short.)

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "history/log_entry.h"

struct GameLog {
  int fd = -1;
  std::size_t size = 0;  // what the log held when it was opened; all that is read
};

enum class LogOpenFault { none, missing, unreadable };

struct LogOpening {
  LogOpenFault fault = LogOpenFault::none;
  GameLog log;
};

// The caller holds the data file's shared lock (GameSnapshot), so that the
// logs opened together are one state of the game, whatever rotation comes
// after.
LogOpening open_game_log(uint32_t game, int which);
void close_game_log(GameLog& log);
// Feeds the log's first `size` bytes to the parser and finishes it; false
// when a read failed (what was read has been fed).
bool stream_game_log(const GameLog& log, LogParser& parser);
