#include "io/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// What read_whole takes first of a file with no size, doubled after each fill.
constexpr std::size_t FIRST_READ = 4096;

}  // namespace

std::size_t read_fully(int fd, void* to, std::size_t size, off_t offset) {
  char* bytes = static_cast<char*>(to);
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = offset == AT_POSITION
                    ? read(fd, bytes + got, size - got)
                    : pread(fd, bytes + got, size - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

std::string read_whole(int fd) {
  std::string text;
  struct stat st{};
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    text.resize(static_cast<std::size_t>(st.st_size));
    text.resize(read_fully(fd, text.data(), text.size()));
    return text;
  }
  std::size_t got = 0;
  for (std::size_t room = FIRST_READ;; room *= 2) {
    text.resize(room);
    got += read_fully(fd, text.data() + got, room - got);
    if (got < room) break;
  }
  text.resize(got);
  return text;
}

bool write_fully(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {  // no progress and no error to name
      errno = EIO;
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}
