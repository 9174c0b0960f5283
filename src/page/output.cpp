#include "page/output.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "page/html_escape.h"

namespace {

// The page so far. Pages of the usual size leave in one write at the end;
// a larger one in pieces of this size.
constexpr std::size_t PAGE_BUFFER_BYTES = 65536;
char page_buffer[PAGE_BUFFER_BYTES];
std::size_t buffered = 0;

void write_all(const char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(STDOUT_FILENO, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the client is gone: there is no one to tell
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

// exit() and the return from main end here, after the handlers.
struct FlushAtExit {
  ~FlushAtExit() { out_flush(); }
} flush_at_exit;

}  // namespace

void out(std::string_view text) {
  if (text.size() > PAGE_BUFFER_BYTES - buffered) {
    out_flush();
    if (text.size() >= PAGE_BUFFER_BYTES) {
      int err = errno;
      write_all(text.data(), text.size());
      errno = err;
      return;
    }
  }
  std::memcpy(page_buffer + buffered, text.data(), text.size());
  buffered += text.size();
}

void outf(const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  const std::size_t room = PAGE_BUFFER_BYTES - buffered;
  int n = std::vsnprintf(page_buffer + buffered, room, format, args);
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
  write_all(page_buffer, buffered);
  buffered = 0;
  errno = err;
}

void out_decimal(long long value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void print_cgi_header() { out("Content-type: text/html\n\n"); }

void out_html_txt(std::string_view text) { out(html_txt(text)); }
void out_html_attr(std::string_view text) { out(html_attr(text)); }
