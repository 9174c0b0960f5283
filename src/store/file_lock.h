#pragma once
// Advisory POSIX record locks over a whole file, waited for a bounded time.
// A record lock belongs to the process and to the file, not to the
// descriptor: closing ANY descriptor of the file drops it, so a holder must
// never open the same file a second time.

enum class LockKind { shared, exclusive };

// Long enough for the requests queued on one game, short enough that a
// stuck holder gives the visitor an error rather than a hung page.
constexpr int LOCK_WAIT_MS = 5000;

// Takes the lock on all of `fd` (offset 0 to any length), retrying until
// `wait_ms` milliseconds have passed. Returns 0 once it is held, else the
// error: EAGAIN when the wait ran out.
[[nodiscard]] int lock_file(int fd, LockKind kind, int wait_ms = LOCK_WAIT_MS);
