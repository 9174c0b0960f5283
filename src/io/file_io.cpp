/*
 * Moves bytes between memory and a descriptor, repeating the system calls until the count is met
 * or nothing more comes. read_upto is the one reading loop, on which read_count and read_whole
 * stand. write_fully has its own loop and returns an errno value in place of a count.
 */
#include "io/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// What read_whole takes first of a file with no size, doubled after each fill.
constexpr std::size_t FIRST_READ = 4096;

}  // namespace

ReadResult read_upto(int fd, void* to, std::size_t size, off_t offset) {
  char* bytes = static_cast<char*>(to);
  ReadResult r;
  while (r.size < size) {
    // read moves the position itself, while pread needs the bytes already got added to the offset.
    ssize_t n = offset == AT_POSITION
                    ? read(fd, bytes + r.size, size - r.size)
                    : pread(fd, bytes + r.size, size - r.size, offset + static_cast<off_t>(r.size));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) r.error = errno;
    if (n <= 0) break;
    r.size += static_cast<std::size_t>(n);
  }
  return r;
}

std::size_t read_count(int fd, void* to, std::size_t size, off_t offset) {
  return read_upto(fd, to, size, offset).size;
}

std::string read_whole(int fd, int& error) {
  std::string text;
  struct stat st{};
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    // Bytes that the file gains after fstat are left out, and the second resize drops what was not
    // filled.
    text.resize(static_cast<std::size_t>(st.st_size));
    const ReadResult r = read_upto(fd, text.data(), text.size());
    text.resize(r.size);
    error = r.error;
    return text;
  }
  std::size_t got = 0;
  for (std::size_t room = FIRST_READ;; room *= 2) {
    text.resize(room);
    const ReadResult r = read_upto(fd, text.data() + got, room - got);
    got += r.size;
    error = r.error;
    // A full buffer does not show the end: 5000 bytes from a pipe fill 4096, then 904 of the next
    // 4096, and that shortfall, or an error, stops the loop.
    if (got < room) break;
  }
  text.resize(got);
  return text;
}

std::string read_whole(int fd) {
  int error = 0;
  return read_whole(fd, error);
}

int write_fully(int fd, const void* data, std::size_t size, off_t offset) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = offset == AT_POSITION ? write(fd, bytes, size) : pwrite(fd, bytes, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;  // no progress and no error to name
    bytes += n;
    if (offset != AT_POSITION) offset += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}
