// Whole transfers: a pipe that hands over a body in pieces, a read cut by a
// signal, a file of no size and a full device each end as the caller needs:
// every byte, or the error that stopped the transfer.

#include "io/file_io.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace {

struct Pipe {
  int fds[2];
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
  }
  void close_writer() {
    close(fds[1]);
    fds[1] = -1;
  }
};

void pause_briefly() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

void on_signal(int) {}

TEST(FileIo, ReadFullyWaitsForEveryPieceAndForTheEndAfterASignal) {
  // No SA_RESTART: the signal ends the blocked read with EINTR.
  struct sigaction action{}, previous{};
  action.sa_handler = on_signal;
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  Pipe p;
  const pthread_t reader = pthread_self();
  std::thread writer([&] {
    pause_briefly();
    pthread_kill(reader, SIGUSR1);
    pause_briefly();
    EXPECT_EQ(write(p.fds[1], "first ", 6), 6);
    pause_briefly();
    pthread_kill(reader, SIGUSR1);
    pause_briefly();
    EXPECT_EQ(write(p.fds[1], "second", 6), 6);
    pause_briefly();
    p.close_writer();
  });
  char got[32] = {};
  const std::size_t n = read_count(p.fds[0], got, sizeof got);
  writer.join();
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(std::string(got, n), "first second");
}

TEST(FileIo, ReadFullyAtAnOffsetStopsAtTheFilesEnd) {
  char path[] = "/tmp/file_io_test.XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  unlink(path);
  ASSERT_EQ(write_fully(fd, "0123456789", 10), 0);
  char got[8] = {};
  EXPECT_EQ(read_count(fd, got, 4, 3), 4u);
  EXPECT_EQ(std::string(got, 4), "3456");
  EXPECT_EQ(read_count(fd, got, sizeof got, 7), 3u);
  EXPECT_EQ(std::string(got, 3), "789");
  EXPECT_EQ(read_count(fd, got, sizeof got, 10), 0u);
  close(fd);
}

TEST(FileIo, ReadWholeReadsAFileOfNoSizeToItsEnd) {
  Pipe p;
  std::string sent;
  for (int i = 0; sent.size() < 20000; ++i) sent += std::to_string(i) + ",";
  std::thread writer([&] {
    EXPECT_EQ(write_fully(p.fds[1], sent.data(), sent.size()), 0);
    p.close_writer();
  });
  const std::string got = read_whole(p.fds[0]);
  writer.join();
  EXPECT_EQ(got, sent);
}

TEST(FileIo, WriteFullyEndsInTheFullDevicesOwnError) {
  const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(write_fully(fd, "bytes", 5), ENOSPC);
  close(fd);
}

}  // namespace
