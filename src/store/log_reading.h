#pragma once
// A game's log or archive opened to be read, and read in pieces of bounded
// size, so that a log of any size costs bounded memory. Only the names
// built from the game number and the archive number are opened.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "store/store_error.h"

struct LogFile {
  int fd = -1;
  std::size_t size = 0;  // what the log held when it was opened; all that is read
};

// The current log (archive 0) or archive 1..9, read-only into `log`. A
// missing one gives bbs_data_open with ENOENT (is_missing); no lock is taken.
[[nodiscard]] StoreError open_log_to_read(uint32_t game, int archive, LogFile& log);
void close_log(LogFile& log);

// Gives the log's first `size` bytes to `piece`, in order, while `piece`
// returns true; a read that fails gives bbs_data_read with its error, after
// the pieces read before it. A log found shorter ends early, as its end.
StoreError read_log_pieces(const LogFile& log, const std::function<bool(std::string_view)>& piece);
