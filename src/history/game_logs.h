#pragma once
// Reading a game's logs for the history: the current log (0) or archive
// 1..9 (store/log_reading.h), each fed to the log parser.
//
// No lock is held while a log is read. Every writer of the current log (an
// append, a cut back, a rotation) holds the data file's exclusive lock, so
// a log opened under the data file's shared lock holds, up to the size
// noted then, bytes that no request rewrites afterwards: later entries go
// past that size, and a rotation renames the file, which the open
// descriptor keeps. An archive is never written again. (A start retried
// after a kill empties a log that holds only its own start entry and
// writes the entry again; a reader then at most finds the log cut short.)

#include <cstdint>

#include "history/log_entry.h"
#include "store/log_reading.h"

using GameLog = LogFile;

struct LogOpening {
  StoreError error;  // is_missing: no such log
  GameLog log;
};

// The caller holds the data file's shared lock (GameSnapshot), so that the
// logs opened together are one state of the game, whatever rotation comes
// after.
LogOpening open_game_log(uint32_t game, int which);
void close_game_log(GameLog& log);
// Feeds the log's first `size` bytes to the parser and finishes it; the
// error of a read that failed (what was read has been fed).
StoreError stream_game_log(const GameLog& log, LogParser& parser);
// The same, a failed read also written as the operator line: for the pass
// that tells the page the log was cut short.
StoreError stream_game_log_noting_faults(const GameLog& log, LogParser& parser);
