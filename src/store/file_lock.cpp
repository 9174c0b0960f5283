#include "store/file_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

int lock_wait_ms = LOCK_WAIT_MS;

namespace {

struct Range {
  off_t start;
  off_t length;
};

constexpr Range DATA_RANGE{0, TURNSTILE_OFFSET};  // up to the turnstile, not including it
constexpr Range TURNSTILE{TURNSTILE_OFFSET, 1};
constexpr Range BOTH{0, 0};  // 0: to the last offset, the turnstile included

// 0 when the lock (or F_UNLCK) is set, else the error of the attempt.
int set_lock(int fd, short type, Range r) {
  struct flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = r.start;
  fl.l_len = r.length;
  while (fcntl(fd, F_SETLK, &fl) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

bool busy(int err) { return err == EAGAIN || err == EACCES; }

void pause_for(long microseconds) {
  struct timespec ts{};
  ts.tv_sec = static_cast<time_t>(microseconds / 1000000);
  ts.tv_nsec = microseconds % 1000000 * 1000;
  nanosleep(&ts, nullptr);
}

int64_t monotonic_ms() {
  struct timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The end of the wait, read from the clock only when a first try failed:
// the usual lock costs no clock.
struct Wait {
  int wait_ms;
  int64_t deadline = -1;
  int64_t end() {
    if (deadline < 0) deadline = monotonic_ms() + wait_ms;
    return deadline;
  }
};

// Polls rather than blocking in F_SETLKW under a timer: no signal handler
// to install and no race between the timer and the call. The pause grows
// from 1 ms so that a short wait costs little and a long one spins little.
int wait_for(int fd, short type, Range r, Wait& wait) {
  int error = set_lock(fd, type, r);
  long pause = 1000;
  while (error != 0) {
    if (!busy(error)) return error;
    if (monotonic_ms() >= wait.end()) return EAGAIN;
    pause_for(pause);
    if (pause < 32000) pause *= 2;
    error = set_lock(fd, type, r);
  }
  return 0;
}

int release_after(int fd, int error) {
  (void)set_lock(fd, F_UNLCK, BOTH);
  return error;
}

}  // namespace

int lock_file(int fd, LockKind kind, int wait_ms) {
  Wait wait{wait_ms};
  if (kind == LockKind::exclusive) {
    if (int error = wait_for(fd, F_WRLCK, TURNSTILE, wait); error != 0) return error;
    if (int error = wait_for(fd, F_WRLCK, DATA_RANGE, wait); error != 0) return release_after(fd, error);
    return 0;
  }
  if (int error = wait_for(fd, F_RDLCK, BOTH, wait); error != 0) return error;
  if (int error = set_lock(fd, F_UNLCK, TURNSTILE); error != 0) return release_after(fd, error);
  return 0;
}
