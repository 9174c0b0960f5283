// What the game's requests leave on disk besides the bytes: the modes of
// the log and its archives, and names that are symbolic links.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "move_site.h"

namespace {

constexpr const char* LOOP_ERROR = "Too many levels of symbolic links";

class StoredFiles : public MoveSite {
 protected:
  void SetUp() override {
    MoveSite::SetUp();
    site.write_file("o_view.html", "view:{message}|{bbs}|\n");
    site.write_file("o_user_s.html", "user_s\n");
    old_umask_ = ::umask(022);  // the usual one, which left the log 0644
  }
  void TearDown() override { ::umask(old_umask_); }

  // A player whose mine on a free cell next to the start cell (6, 6) logs
  // an entry.
  Move mine_move() {
    int slot = add_player("alice");
    cell(6, 6) = static_cast<int8_t>(slot);
    save();
    return Move{"alice", "secret1", 1, "7", "6", "m1"};
  }

  // Finished, with the board to be cleared now: the next view archives the log.
  void make_restart_due() {
    load();
    game_header.state = STATE_FINISHED;
    game_header.start_time = static_cast<int32_t>(now - 7200);
    game_header.end_seconds = 3600;
    game_header.last_update = static_cast<int32_t>(now - 3600);
    game_header.next_start = static_cast<int32_t>(now + 600);
    save();
  }

  mode_t mode(const std::string& name) const {
    struct stat st{};
    EXPECT_EQ(::lstat(site.path(name).c_str(), &st), 0) << name;
    return st.st_mode;
  }

 private:
  mode_t old_umask_ = 0;
};

TEST_F(StoredFiles, TheLogAndItsArchivesAreTheOwnersAlone) {
  EXPECT_EQ(page_body(post(mine_move())).rfind("o_mine.html", 0), 0u);
  EXPECT_EQ(mode("bbsd0001.log") & 0777, 0600u);
  make_restart_due();
  ASSERT_EQ(site.get("log=1").status, 0);
  EXPECT_EQ(mode("bbsd0001.log.1") & 0777, 0600u);  // the old log, archived
  EXPECT_EQ(mode("bbsd0001.log") & 0777, 0600u);    // the new game's
}

TEST_F(StoredFiles, ADataFileThatIsASymbolicLinkIsRefusedAndItsTargetUntouched) {
  const Move move = mine_move();
  const std::string image = file_bytes();
  site.write_file("elsewhere.bin", image);
  site.remove("data0001.cgi");
  ASSERT_EQ(::symlink("elsewhere.bin", site.path("data0001.cgi").c_str()), 0);
  struct Case {
    const char* what;
    CgiResult r;
  } cases[] = {
      {"a view (read and write)", site.get("log=1")},
      {"a move", post(move)},
      {"the registration form (read only)", site.get("mode=user_s&log=1")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.r.status, 1) << c.what;
    EXPECT_EQ(page_body(c.r), std::string("Error : game data open : ") + LOOP_ERROR) << c.what;
  }
  EXPECT_EQ(site.read_file("elsewhere.bin"), image);
  EXPECT_FALSE(site.exists("bbsd0001.log"));
}

TEST_F(StoredFiles, ALogThatIsASymbolicLinkIsNeitherShownNorWritten) {
  const Move move = mine_move();
  const std::string secret = "a line of another file\n";
  site.write_file("secret.txt", secret);
  ASSERT_EQ(::symlink("secret.txt", site.path("bbsd0001.log").c_str()), 0);
  const std::string image = file_bytes();

  CgiResult view = site.get("log=1");
  EXPECT_EQ(view.status, 0);
  EXPECT_EQ(page_body(view).find(secret), std::string::npos) << page_body(view);

  CgiResult r = post(move);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(page_body(r), std::string("Error : bbs data open : ") + LOOP_ERROR);
  EXPECT_EQ(file_bytes(), image);

  // A restart archives the link itself and starts a log of its own.
  make_restart_due();
  ASSERT_EQ(site.get("log=1").status, 0);
  EXPECT_TRUE(S_ISLNK(mode("bbsd0001.log.1")));
  EXPECT_TRUE(S_ISREG(mode("bbsd0001.log")));
  EXPECT_EQ(site.read_file("secret.txt"), secret);
}

}  // namespace
