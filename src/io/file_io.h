#pragma once
// Whole transfers on a file descriptor. Each goes on after a short transfer
// and after EINTR, so that a caller sees all the bytes, the end of the file,
// or the error that stopped it: a full disk ends in ENOSPC, never in a
// short count.

#include <sys/types.h>

#include <cstddef>
#include <string>

// Reads at the descriptor's own position, which a pipe has in place of offsets.
constexpr off_t AT_POSITION = -1;

// How many bytes a read got, and why it stopped short: 0 at the end of the
// file, else the error of the read that failed.
struct ReadResult {
  std::size_t size = 0;
  int error = 0;
};

// Up to `size` bytes into `to`, from `offset` or at the position; fewer only
// at the end of the file or on a failed read.
ReadResult read_upto(int fd, void* to, std::size_t size, off_t offset = AT_POSITION);
// read_upto's count alone, for a reader to whom a failed read is an early end.
std::size_t read_count(int fd, void* to, std::size_t size, off_t offset = AT_POSITION);

// The file from the position: as many bytes as fstat gives, in one read,
// or until its end when it has no size (a pipe, an empty or special file).
// `error` is that of a read that failed, else 0.
std::string read_whole(int fd, int& error);
std::string read_whole(int fd);

// All `size` bytes, at `offset` (the position left alone) or at the
// position. Returns 0, or the error of the write that failed; EIO for a
// write that made no progress and named no error.
[[nodiscard]] int write_fully(int fd, const void* data, std::size_t size, off_t offset = AT_POSITION);
