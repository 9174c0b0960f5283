#include "page/log_tail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "io/file_io.h"
#include "io/output_buffer.h"
#include "io/regular_file.h"
#include "store/file_lock.h"
#include "store/game_log.h"

namespace {

// fgets with a 256-byte buffer reads at most this much of a line at once.
constexpr std::size_t LOG_PIECE_MAX = 255;
// print_log reads this much of the log's end first: 48 lines of up to 170
// bytes, which entries seldom pass. A longer tail is read again, in a
// window four times as large.
constexpr std::size_t LOG_FIRST_WINDOW = 8192;

// The start of the line that ends at `end` (> 0), just after its line end
// or at the end of an unterminated last line.
std::size_t line_start(std::string_view s, std::size_t end) {
  if (end < 2) return 0;
  // memrchr, not rfind: the library's rfind of a character looks at one
  // byte at a time, and the tail's lines are walked back one by one.
  const void* nl = memrchr(s.data(), '\n', end - 1);
  return nl == nullptr ? 0 : static_cast<std::size_t>(static_cast<const char*>(nl) - s.data()) + 1;
}

// The first window goes straight into the page, where the tail is then
// moved to the window's start: no copy of it elsewhere. False when the
// window does not decide where the tail begins.
bool print_tail_in_place(int fd, std::size_t size) {
  const std::size_t window = std::min(size, LOG_FIRST_WINDOW);
  char* room = out_room(window);
  if (room == nullptr) return false;
  const std::size_t from = size - window;
  const std::size_t got = read_count(fd, room, window, static_cast<off_t>(from));
  std::optional<std::size_t> start = log_tail_start(std::string_view(room, got), from == 0);
  if (!start) return false;
  std::memmove(room, room + *start, got - *start);
  out_commit(got - *start);
  return true;
}

// The shown tail without reading the whole log: a window at the end of the
// file, grown until it decides where the tail begins.
void print_log_tail(int fd) {
  struct stat st{};
  if (fstat(fd, &st) != 0) {
    out(log_tail(read_whole(fd)));
    return;
  }
  const std::size_t size = static_cast<std::size_t>(st.st_size);
  if (print_tail_in_place(fd, size)) return;
  for (std::size_t window = LOG_FIRST_WINDOW * 4;; window *= 4) {
    const std::size_t from = size > window ? size - window : 0;
    std::string chunk(size - from, '\0');
    chunk.resize(read_count(fd, chunk.data(), chunk.size(), static_cast<off_t>(from)));
    std::optional<std::size_t> start = log_tail_start(chunk, from == 0);
    if (start) {
      out(std::string_view(chunk).substr(*start));
      return;
    }
  }
}

}  // namespace

// Reads under a shared lock: printing only reads, so views need not queue
// behind each other, while an append still waits for them and they for it.
void print_log(uint32_t game) {
  const int fd = open_regular_file(log_file_name(game).c_str(), O_RDONLY | O_NOFOLLOW).fd;
  if (fd < 0) return;
  if (lock_file(fd, LockKind::shared) != 0) {
    close(fd);
    return;
  }
  print_log_tail(fd);
  close(fd);
}

// Walks back line by line from the end: a line of L bytes (its line end
// included) is ceil(L / 255) pieces, cut from the line's start.
std::optional<std::size_t> log_tail_start(std::string_view window, bool from_log_start,
                                          std::size_t pieces) {
  std::size_t end = window.size();
  std::size_t taken = 0;
  while (end > 0 && taken < pieces) {
    std::size_t start = line_start(window, end);
    // The window's first line may have begun before the window.
    if (start == 0 && !from_log_start) return std::nullopt;
    std::size_t line_pieces = (end - start + LOG_PIECE_MAX - 1) / LOG_PIECE_MAX;
    if (taken + line_pieces > pieces) {
      std::size_t skip = line_pieces - (pieces - taken);
      return start + skip * LOG_PIECE_MAX;
    }
    taken += line_pieces;
    end = start;
  }
  if (end == 0 && !from_log_start) return std::nullopt;  // an empty window
  return end;
}

std::string_view log_tail(std::string_view content, std::size_t pieces) {
  return content.substr(*log_tail_start(content, true, pieces));
}
