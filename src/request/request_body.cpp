/*
 * Drains a request body from standard input and throws it away. The declared length sets how many
 * bytes to expect, and one monotonic deadline bounds the whole loop of poll and read.
 */
#include "request/request_body.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace {

// Read at once; on the stack, as the discarding ends before the page starts.
constexpr std::size_t SINK_BYTES = 16384;

int64_t monotonic_ms() {
  struct timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The declared length when it is digits alone and 1 to UNREAD_BODY_MAX, else 0.
std::size_t declared_length() {
  const char* text = std::getenv("CONTENT_LENGTH");
  if (text == nullptr || *text == '\0') return 0;
  std::size_t length = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return 0;
    length = length * 10 + static_cast<std::size_t>(*p - '0');
    // Tested after each digit, so length is at most 1048576 before the next multiplication and a
    // long run of digits cannot overflow it.
    if (length > UNREAD_BODY_MAX) return 0;
  }
  return length;
}

}  // namespace

void discard_request_body() {
  std::size_t left = declared_length();
  if (left == 0) return;
  const int64_t deadline = monotonic_ms() + UNREAD_BODY_MS;
  char sink[SINK_BYTES];
  while (left > 0) {
    // Worked out anew each round, so interrupted calls and a body that trickles in use up the same
    // allowance instead of restarting it.
    const int64_t wait = deadline - monotonic_ms();
    if (wait <= 0) return;
    struct pollfd in{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&in, 1, static_cast<int>(wait));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    const ssize_t got = read(STDIN_FILENO, sink, left < SINK_BYTES ? left : SINK_BYTES);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return;
    left -= static_cast<std::size_t>(got);
  }
}
