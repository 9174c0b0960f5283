// History readers beside play: a history page holds the game's lock only
// while it opens what it reads, never while it reads the logs or sends its
// page, and a move that waits for the lock keeps new readers out, so that
// readers that keep arriving never leave it without a turn.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "hand_made_log.h"
#include "history_site.h"
#include "store/file_lock.h"
#include "support/open_files.h"

namespace {

using namespace hand_log;
using Clock = std::chrono::steady_clock;

class ReadersBesideMoves : public HistorySite {
 protected:
  void SetUp() override {
    HistorySite::SetUp();
    save_taro_and_hana();
  }

  // hana claims the start cell (7,9) counted from 1.
  static Move hanas_claim() { return Move{"hana", "secret1", 0, "7", "9", "hanas-claim"}; }

  CgiProcess start_history(std::string_view query) const {
    return site.start(CgiSite::get_env(query), {}, HISTORY_CGI_PATH);
  }
};

// Bytes waiting in a pipe.
int pending_bytes(int fd) {
  int n = 0;
  return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

template <typename Done>
bool wait_until(Done done, int ms = 5000) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST_F(ReadersBesideMoves, AHistoryPageThatItsClientDoesNotReadHoldsUpNoMove) {
  // A page of some hundred kilobytes: more than a pipe holds.
  std::string log = start() + claim(7, 7, 0, "taro");
  for (int i = 0; i < 1500; ++i) log += lay_mine("taro");
  site.write_file("bbsd0001.log", log);
  CgiProcess reader = start_history("log=1&game=0");
  ASSERT_TRUE(wait_until([&] { return pending_bytes(reader.out_fd) > 0; }))
      << "the replay page never began";

  // The page has begun and cannot end before its client reads it all.
  const std::string page = play(hanas_claim());
  EXPECT_EQ(page.substr(0, page.find('\n')), "o_put.html") << page;

  CgiResult r = finish(reader);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string body = history_body(r);
  EXPECT_NE(body.find("</html>"), std::string::npos);
  // Every pass over the log reads what it held when the page opened it.
  EXPECT_EQ(body.find("hanas-claim"), std::string::npos);
}

// The first child of process `pid`, or -1.
int child_of(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  int child = -1;
  return in >> child ? child : -1;
}

// The replay reads the current log as it was when it opened it, and a move
// goes through while it reads: the replay of a log read slowly ends on the
// board the data file held then, and the move is made before the page is.
TEST_F(ReadersBesideMoves, AMoveWhileTheReplayReadsTheLogIsNeitherHeldUpNorReplayed) {
  constexpr char STRACE[] = "/usr/bin/strace";
  if (::access(STRACE, X_OK) != 0) GTEST_SKIP() << "needs strace";
  site.write_file("bbsd0001.log", start() + claim(7, 7, 0, "taro"));
  // history.cgi under strace: the log's first read waits 1.5 s.
  site.write_file("slow-history.cgi", "#!/bin/sh\nexec " + std::string(STRACE) + " -qq -o /dev/null -P " +
                                          site.path("bbsd0001.log") +
                                          " -e trace=pread64 -e inject=pread64:delay_enter=1500000:when=1 " +
                                          HISTORY_CGI_PATH + "\n");
  const std::string slow = site.path("slow-history.cgi");
  ASSERT_EQ(::chmod(slow.c_str(), 0755), 0);
  CgiProcess reader = site.start(CgiSite::get_env("log=1&game=0"), {}, slow);
  int history = -1;
  ASSERT_TRUE(wait_until([&] {
    history = child_of(reader.pid);
    return history > 0 && has_open(history, site.path("bbsd0001.log"));
  })) << "the replay never opened the log";

  const std::string page = play(hanas_claim());
  EXPECT_EQ(page.substr(0, page.find('\n')), "o_put.html") << page;
  int status = 0;
  EXPECT_EQ(waitpid(reader.pid, &status, WNOHANG), 0) << "the move waited for the replay";

  CgiResult r = finish(reader);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string body = history_body(r);
  EXPECT_NE(body.find(H_CHECK_BOARD_OK), std::string::npos) << body.substr(0, 1500);
  EXPECT_EQ(body.find("hanas-claim"), std::string::npos);
}

// A shared lock on the data range alone, as a history request holds it
// while it opens the logs; and a look at the turnstile byte.
class ReaderInside {
 public:
  explicit ReaderInside(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct flock fl{};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = TURNSTILE_OFFSET;
    ok_ = fd_ >= 0 && fcntl(fd_, F_SETLK, &fl) == 0;
  }
  ~ReaderInside() { leave(); }
  ReaderInside(const ReaderInside&) = delete;
  ReaderInside& operator=(const ReaderInside&) = delete;
  bool ok() const { return ok_; }
  // Whether another process holds the turnstile byte (the same descriptor:
  // closing another one would drop this process's lock).
  bool turnstile_taken() const {
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = TURNSTILE_OFFSET;
    fl.l_len = 1;
    return fcntl(fd_, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  }
  void leave() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool ok_ = false;
};

TEST_F(ReadersBesideMoves, AMoveThatWaitsForAReaderKeepsNewReadersOutUntilItIsMade) {
  site.write_file("bbsd0001.log", start() + claim(7, 7, 0, "taro"));
  ReaderInside inside(site.path("data0001.cgi"));
  ASSERT_TRUE(inside.ok());
  CgiProcess mover = site.start(CgiSite::post_env(body(hanas_claim())), body(hanas_claim()));
  ASSERT_TRUE(wait_until([&] { return inside.turnstile_taken(); }))
      << "the waiting move holds no turnstile";

  // A reader that comes now waits behind the move, though the lock held
  // so far is a shared one like its own.
  CgiProcess reader = start_history("log=1");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  inside.leave();

  CgiResult move = finish(mover);
  EXPECT_EQ(move.status, 0) << move.err;
  EXPECT_EQ(page_body(move).substr(0, 10), "o_put.html") << move.out;
  CgiResult list = finish(reader);
  EXPECT_EQ(list.status, 0) << list.err;
  std::string status;
  const std::string page = history_body(list, &status);
  EXPECT_EQ(status, "200");
  // Both moves: the list was made after hana's claim.
  EXPECT_NE(page.find("<dd>2" + std::string(H_MOVES_UNIT) + "</dd>"), std::string::npos) << page;
}

}  // namespace
