#include "history/game_logs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "io/regular_file.h"
#include "store/game_log.h"

namespace {

constexpr std::size_t READ_PIECE = 65536;
char piece[READ_PIECE];

}  // namespace

LogOpening open_game_log(uint32_t game, int which) {
  const std::string name = which == 0 ? log_file_name(game) : log_archive_name(game, which);
  const OpenedFile opened = open_regular_file(name.c_str(), O_RDONLY | O_NOFOLLOW);
  const int fd = opened.fd;
  if (fd < 0) return {opened.error == ENOENT ? LogOpenFault::missing : LogOpenFault::unreadable, {}};
  struct stat st{};
  if (fstat(fd, &st) != 0) {
    close(fd);
    return {LogOpenFault::unreadable, {}};
  }
  return {LogOpenFault::none, {fd, static_cast<std::size_t>(st.st_size)}};
}

void close_game_log(GameLog& log) {
  if (log.fd >= 0) close(log.fd);
  log.fd = -1;
}

bool stream_game_log(const GameLog& log, LogParser& parser) {
  const auto size = static_cast<off_t>(log.size);
  off_t at = 0;
  while (!parser.stopped() && at < size) {
    const auto want = static_cast<std::size_t>(std::min<off_t>(size - at, READ_PIECE));
    ssize_t got = pread(log.fd, piece, want, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      parser.finish();
      return false;
    }
    if (got == 0) break;
    parser.feed(std::string_view(piece, static_cast<std::size_t>(got)));
    at += got;
  }
  parser.finish();
  return true;
}
