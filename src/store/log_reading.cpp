/*
 * Reads a game's log in pieces of at most 65536 bytes through one shared buffer. open_log_to_read
 * takes the size once and read_log_pieces stops there, so entries appended meanwhile are left out;
 * the caller ends with close_log.
 */
#include "store/log_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "io/file_io.h"
#include "io/regular_file.h"
#include "store/game_log.h"

namespace {

constexpr std::size_t READ_PIECE = 65536;
char buffer[READ_PIECE];

}  // namespace

StoreError open_log_to_read(uint32_t game, int archive, LogFile& log) {
  const std::string name = archive == 0 ? log_file_name(game) : log_archive_name(game, archive);
  const OpenedFile opened = open_regular_file(name.c_str(), O_RDONLY | O_NOFOLLOW);
  if (opened.fd < 0) return {StoreStep::bbs_data_open, opened.error};
  struct stat st{};
  if (fstat(opened.fd, &st) != 0) {
    // close may change errno, so fstat's error is kept first.
    const int error = errno;
    close(opened.fd);
    return {StoreStep::bbs_data_open, error};
  }
  log = LogFile{opened.fd, static_cast<std::size_t>(st.st_size)};
  return {};
}

void close_log(LogFile& log) {
  if (log.fd >= 0) close(log.fd);
  log.fd = -1;
}

StoreError read_log_pieces(const LogFile& log, const std::function<bool(std::string_view)>& piece) {
  std::size_t at = 0;
  while (at < log.size) {
    const std::size_t want = std::min(log.size - at, READ_PIECE);
    const ReadResult r = read_upto(log.fd, buffer, want, static_cast<off_t>(at));
    // The view holds only until the next read overwrites the buffer. Bytes got before a failure
    // are handed on before the error is returned.
    if (r.size > 0 && !piece(std::string_view(buffer, r.size))) return {};
    if (r.error != 0) return {StoreStep::bbs_data_read, r.error};
    if (r.size < want) break;
    at += r.size;
  }
  return {};
}
