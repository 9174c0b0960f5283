#pragma once
// Opening the files the programs keep (the data file, logs, templates,
// settings, the zone file): only a regular file is taken. Whatever else
// lies under the name is refused at once, never waited on: a FIFO holds
// open() or read() until a writer comes, and a directory or a device gives
// no file's bytes.

#include <sys/types.h>

#include <cerrno>

// The errors of a name that holds no regular file, in the system's own
// words: "Is a directory"; for a FIFO, a socket or a device, "No such device
// or address", which open() itself gives a socket or a FIFO that nobody
// reads.
constexpr int NOT_REGULAR_DIRECTORY = EISDIR;
constexpr int NOT_REGULAR_OTHER = ENXIO;

struct OpenedFile {
  int fd = -1;    // close-on-exec
  int error = 0;  // when fd is -1: open()'s or fstat()'s error, or one of the above
};

// open() with O_NONBLOCK, O_NOCTTY and O_CLOEXEC added to `flags`
// (O_NOFOLLOW stays the caller's, where a link is refused), then fstat():
// a descriptor that is no regular file is closed. O_NONBLOCK stays set: a
// regular file's reads, writes and record locks ignore it.
OpenedFile open_regular_file(const char* path, int flags, mode_t mode = 0);
