#pragma once
// Advisory POSIX record locks on a file, waited for a bounded time, that
// prefer a waiting writer to readers that keep arriving.
//
// Each lock covers two ranges of the file: the data range, from offset 0 up
// to TURNSTILE_OFFSET (every byte a file of the game ever holds), and the
// turnstile, the one byte at TURNSTILE_OFFSET. An exclusive locker takes
// the turnstile first and keeps it while it waits for the data range and
// holds it, so that once a writer waits, no new reader gets in and the
// writer waits only for the readers already inside. A shared locker takes
// both ranges in one call, which fails while a writer holds or waits at the
// turnstile, and lets the turnstile go at once: readers never queue behind
// each other there. A lock of the whole file by another program (from
// offset 0 to the end, length 0) covers both ranges and excludes as before.
//
// A record lock belongs to the process and to the file, not to the
// descriptor: closing ANY descriptor of the file drops it, so a holder must
// never open the same file a second time.

#include <sys/types.h>

#include <limits>

enum class LockKind { shared, exclusive };

// Long enough for the requests queued on one game, short enough that a
// stuck holder gives the visitor an error rather than a hung page.
constexpr int LOCK_WAIT_MS = 5000;

// The wait of a lock_file call that names none: LOCK_WAIT_MS unless the
// program sets another as it starts (the test builds of the programs wait
// less, so that the tests of a time-out take no seconds).
extern int lock_wait_ms;

// The last offset a lock can name: past any byte that a file holds.
constexpr off_t TURNSTILE_OFFSET = std::numeric_limits<off_t>::max();

// Takes the lock on `fd`, retrying until `wait_ms` milliseconds have
// passed in all. Returns 0 once it is held, else the error, holding
// nothing: EAGAIN when the wait ran out. Closing the file releases it.
[[nodiscard]] int lock_file(int fd, LockKind kind, int wait_ms = lock_wait_ms);
