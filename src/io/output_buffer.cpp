#include "io/output_buffer.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "io/decimal_text.h"
#include "io/file_io.h"

namespace page_output {
char buffer[BUFFER_BYTES];
std::size_t buffered = 0;
}  // namespace page_output

namespace {

using page_output::buffer;
using page_output::BUFFER_BYTES;
using page_output::buffered;

// A failure is not reported: the client is gone, there is no one to tell.
void write_all(const char* bytes, std::size_t size) { (void)write_fully(STDOUT_FILENO, bytes, size); }

// exit() and the return from main end here, after the handlers and the
// static objects' destructors. A destructor function rather than a static
// object's: it needs no start-up code.
__attribute__((destructor)) void flush_at_exit() { out_flush(); }

}  // namespace

void page_output::out_overflowing(std::string_view text) {
  out_flush();
  if (text.size() >= BUFFER_BYTES) {
    int err = errno;
    write_all(text.data(), text.size());
    errno = err;
    return;
  }
  std::memcpy(buffer, text.data(), text.size());
  buffered = text.size();
}

void outf(const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  const std::size_t room = BUFFER_BYTES - buffered;
  int n = std::vsnprintf(buffer + buffered, room, format, args);
  if (n >= 0 && static_cast<std::size_t>(n) < room) {
    buffered += static_cast<std::size_t>(n);
  } else if (n > 0) {  // did not fit: formatted once more, whole
    std::vector<char> text(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    out(std::string_view(text.data(), static_cast<std::size_t>(n)));
  }
  va_end(again);
  va_end(args);
}

void out_flush() {
  int err = errno;
  write_all(buffer, buffered);
  buffered = 0;
  errno = err;
}

void out_decimal(long long value, int width) {
  char text[DECIMAL_TEXT_MAX];
  out(std::string_view(text, format_decimal(text, value, width)));
}

char* out_room(std::size_t size) {
  if (size > BUFFER_BYTES) return nullptr;
  if (size > BUFFER_BYTES - buffered) out_flush();
  return buffer + buffered;
}

void out_commit(std::size_t size) {
  if (size <= BUFFER_BYTES - buffered) buffered += size;
}
