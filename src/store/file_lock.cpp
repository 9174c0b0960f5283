#include "store/file_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace {

// 0 when the lock is held, else the error of the attempt.
int try_lock(int fd, LockKind kind) {
  struct flock fl{};
  fl.l_type = kind == LockKind::exclusive ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;  // to any length, also past today's end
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

}  // namespace

// Polls rather than blocking in F_SETLKW under a timer: no signal handler
// to install and no race between the timer and the call. The pause grows
// from 1 ms so that a short wait costs little and a long one spins little.
int lock_file(int fd, LockKind kind, int wait_ms) {
  int error = try_lock(fd, kind);
  if (error == 0) return 0;  // the usual case, without a clock
  const int64_t deadline = monotonic_ms() + wait_ms;
  long pause = 1000;
  for (;;) {
    if (!busy(error)) return error;
    if (monotonic_ms() >= deadline) return EAGAIN;
    pause_for(pause);
    if (pause < 32000) pause *= 2;
    error = try_lock(fd, kind);
    if (error == 0) return 0;
  }
}
