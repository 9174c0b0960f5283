// The rotation of the game log at a restart, through the real binary under
// strace: a link that fails as a filesystem without hard links fails, or
// for want of room, and rotations of two games cut and interleaved.

#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "account/account_site.h"

namespace {

using account_test::AccountSite;
using account_test::put_le32;

constexpr char STRACE[] = "/usr/bin/strace";

// A site whose games (1 and, when asked, 2, a copy of 1) are finished and
// half-way through their pause: the next view of each restarts it. Each
// has a log and nine archives that name their game.
class Rotation : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(STRACE, X_OK) != 0) GTEST_SKIP() << "needs strace";
    site.create();
    site.write_file("o_view.html", "view:{message}\n");
    const auto now = static_cast<int32_t>(std::time(nullptr));
    image = site.data();
    put_le32(image, layout::STATE, 2);
    put_le32(image, layout::START_TIME, now - 7200);
    put_le32(image, layout::END_SECONDS, 3600);
    put_le32(image, layout::RESTART_SECONDS, 7800);
    put_le32(image, layout::NEXT_START, now + 600);
    put_le32(image, layout::LAST_UPDATE, now - 3600);
  }

  static std::string log_name(int game) { return "bbsd000" + std::to_string(game) + ".log"; }
  static std::string archive_name(int game, int n) { return log_name(game) + "." + std::to_string(n); }
  static std::string log_text(int game) { return "game " + std::to_string(game) + " log\n"; }
  static std::string archive_text(int game, int n) {
    return "game " + std::to_string(game) + " archive " + std::to_string(n) + "\n";
  }

  void lay_out_game(int game) const {
    site.write_file("data000" + std::to_string(game) + ".cgi", image);
    site.write_file(log_name(game), log_text(game));
    for (int n = 1; n <= 9; ++n) site.write_file(archive_name(game, n), archive_text(game, n));
  }

  // game.cgi under strace with these options (inject=...).
  std::string traced(const std::string& options) const {
    site.write_file("traced-game.cgi", "#!/bin/sh\nexec " + std::string(STRACE) + " -qq -o /dev/null " +
                                           options + " " + game_cgi_path() + "\n");
    EXPECT_EQ(::chmod(site.path("traced-game.cgi").c_str(), 0755), 0);
    return site.path("traced-game.cgi");
  }

  CgiResult view(int game, const std::string& program = game_cgi_path()) const {
    return site.run(CgiSite::get_env("log=" + std::to_string(game)), {}, program);
  }

  // The game's log set as one rotation leaves it: its log archive 1, the
  // archives moved up, the ninth gone, a new log of the start entry alone.
  void expect_rotated_once(int game) const {
    SCOPED_TRACE("game " + std::to_string(game));
    EXPECT_EQ(site.read_file(archive_name(game, 1)), log_text(game));
    for (int n = 2; n <= 9; ++n) EXPECT_EQ(site.read_file(archive_name(game, n)), archive_text(game, n - 1));
    const std::string log = site.read_file(log_name(game));
    EXPECT_EQ(log.rfind("---", 0), 0u) << log;
    EXPECT_EQ(log.find("game "), std::string::npos) << log;
    EXPECT_FALSE(site.exists("bbsd000" + std::to_string(game) + "_tmp"));
  }

  void expect_untouched(int game) const {
    SCOPED_TRACE("game " + std::to_string(game));
    EXPECT_EQ(site.read_file(log_name(game)), log_text(game));
    for (int n = 1; n <= 9; ++n) EXPECT_EQ(site.read_file(archive_name(game, n)), archive_text(game, n));
    EXPECT_TRUE(site.read_file("data000" + std::to_string(game) + ".cgi") == image) << "data file changed";
  }

  AccountSite site;
  std::string image;
};

// A filesystem that makes no hard links answers link() with one of these:
// the rotation renames instead. No room for the link (a tmpfs out of
// inodes, a quota) is no such filesystem: the view ends as a full disk
// ends it, nothing moved, and the next view with room rotates once.
TEST_F(Rotation, ALinkRefusedForWantOfRoomFailsTheRotationOthersRename) {
  struct Case {
    const char* error;
    const char* text;  // empty: rotated by renames
  };
  const Case cases[] = {
      {"EPERM", ""},
      {"EOPNOTSUPP", ""},
      {"EXDEV", ""},
      {"ENOSPC", "No space left on device"},
      {"EDQUOT", "Disk quota exceeded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    lay_out_game(1);
    const CgiResult r = view(1, traced(std::string("-e trace=link -e inject=link:error=") + c.error));
    if (*c.text == '\0') {
      EXPECT_EQ(r.status, 0) << r.out;
      expect_rotated_once(1);
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(page_body(r), std::string("Error : bbs data open : ") + c.text);
    EXPECT_EQ(r.err, std::string("game.cgi: game 1: bbs data open : ") + c.text + "\n");
    expect_untouched(1);
    EXPECT_EQ(view(1).status, 0);
    expect_rotated_once(1);
  }
}

// Game 1's restart killed at one of its renames, with links or without,
// then game 2's restart, then game 1's next view: each game's log lands in
// its own archives, once, and nothing of game 1 in game 2's.
TEST_F(Rotation, TwoGamesWhoseRotationsInterleaveKeepTheirOwnLogs) {
  for (const char* links : {"", "-e inject=link:error=EPERM "}) {
    for (int kill_at : {1, 2, 3, 9}) {
      SCOPED_TRACE(std::string(*links ? "without" : "with") + " hard links, killed at rename " +
                   std::to_string(kill_at));
      lay_out_game(1);
      lay_out_game(2);
      const CgiResult killed = view(1, traced(std::string("-e trace=link,rename ") + links +
                                              "-e inject=rename:signal=KILL:when=" +
                                              std::to_string(kill_at)));
      EXPECT_NE(killed.status, 0);
      EXPECT_EQ(view(2).status, 0);
      expect_rotated_once(2);
      EXPECT_EQ(view(1).status, 0);
      expect_rotated_once(1);
      EXPECT_TRUE(site.exists(log_name(2)));
      for (int n = 1; n <= 9; ++n)
        EXPECT_EQ(site.read_file(archive_name(2, n)).find("game 1"), std::string::npos) << n;
    }
  }
}

}  // namespace
