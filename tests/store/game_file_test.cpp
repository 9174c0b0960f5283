#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "io/operator_line.h"
#include "store/fatal_error.h"
#include "store/file_lock.h"
#include "store/game_file.h"
#include "store/game_log.h"
#include "store/layout.h"
#include "store_test_support.h"
#include "support/game_image.h"
#include "support/open_files.h"

namespace {

TEST(GameFileName, IsTheNumberZeroFilledToAtLeastFourDigits) {
  EXPECT_EQ(game_file_name(1), "data0001.cgi");
  EXPECT_EQ(game_file_name(1000), "data1000.cgi");
  EXPECT_EQ(game_file_name(12345), "data12345.cgi");
  EXPECT_EQ(game_file_name(4294967295u), "data4294967295.cgi");
}

using GameFileIo = InSiteDir;

TEST_F(GameFileIo, ANewFileStays3788BytesOverManySavesAndSlot20ReadsBack) {
  game_header.player_count = 20;
  set_field_text(player_table[20].name, "twenty");
  set_field_text(player_table[20].comment, "last slot");
  player_table[20].mines_buried = 3;
  GameFile f = open_game_file(1, GameFileMode::create);
  save_game(f);
  close_game_file(f);
  reset_game_state();
  for (int i = 0; i < 25; ++i) {
    f = open_game_file(1, GameFileMode::update);
    load_game(f);
    player_table[20].score = i;
    save_game(f);
    save_game(f);
    close_game_file(f);
    ASSERT_EQ(site.read_file("data0001.cgi").size(), 3788u);
  }
  std::string saved = game_image();
  reset_game_state();
  f = open_game_file(1, GameFileMode::read);
  load_game(f);
  close_game_file(f);
  EXPECT_EQ(game_image(), saved);
  EXPECT_EQ(field_text(player_table[20].name), "twenty");
  EXPECT_EQ(field_text(player_table[20].comment), "last slot");
  EXPECT_EQ(player_table[20].mines_buried, 3);
  EXPECT_EQ(player_table[20].score, 24);
}

TEST_F(GameFileIo, ANewFileIsReadableByItsOwnerAlone) {
  GameFile f = open_game_file(1, GameFileMode::create);
  close_game_file(f);
  struct stat st{};
  ASSERT_EQ(stat("data0001.cgi", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// open_game_file answers a file that holds no game as a missing one
// (GameFileOpen below), so a load that gets less than a whole image met a
// file cut short or a read that failed under the lock; these open it by hand.
GameFile open_by_hand(const char* name) {
  GameFile f;
  f.fd = ::open(name, O_RDONLY | O_CLOEXEC);
  f.game = 1;
  set_operator_program("game.cgi");
  set_operator_game(1);  // as open_game_file does
  EXPECT_GE(f.fd, 0);
  return f;
}

// A game read in part is never worked on: whatever the request would save
// then would be a game of empty slots over the real one.
TEST_F(GameFileIo, ALoadThatGetsLessThanTheWholeImageEndsTheRequest) {
  for (std::size_t size : {0u, 344u, 344u + 164u + 6u, 3787u}) {
    SCOPED_TRACE(size);
    const std::string file(size, '\x07');
    site.write_file("data0001.cgi", file);
    GameFile f = open_by_hand("data0001.cgi");
    EXPECT_EXIT(load_game(f), ::testing::ExitedWithCode(1),
                "^game.cgi: game 1: game data read\n$");
    close_game_file(f);
    EXPECT_EQ(site.read_file("data0001.cgi"), file);
  }
}

TEST_F(GameFileIo, ALongerFileIsOverwrittenInPlaceNeverShortened) {
  std::string file(4000, '\x07');
  site.write_file("data0001.cgi", file);
  GameFile f = open_game_file(1, GameFileMode::update);
  save_game(f);
  close_game_file(f);
  std::string now = site.read_file("data0001.cgi");
  ASSERT_EQ(now.size(), 4000u);
  EXPECT_EQ(now.substr(0, 3788), game_image());
  EXPECT_EQ(now.substr(3788), file.substr(3788));
}

// A damaged file must be safe to use: walk the roster and every text the
// way pages do; the sanitizer build turns any overrun into a failure.
TEST_F(GameFileIo, DamagedFilesLoadIntoSafeState) {
  const std::vector<std::pair<const char*, char>> fills = {
      {"all 0xFF", '\xff'}, {"all 'x'", 'x'}, {"all 0x80", '\x80'}};
  for (const auto& [what, byte] : fills) {
    site.write_file("data0001.cgi", std::string(3788, byte));
    GameFile f = open_game_file(1, GameFileMode::read);
    load_game(f);
    close_game_file(f);
    ASSERT_GE(registered_players(), 0) << what;
    ASSERT_LE(registered_players(), MAX_PLAYERS) << what;
    std::size_t bytes = field_text(game_header.hp).size();
    for (int slot = 0; slot <= registered_players(); ++slot) {
      const PlayerRecord& r = player_table[slot];
      bytes += std::strlen(r.name) + std::strlen(r.password) + std::strlen(r.mail) +
               std::strlen(r.comment);
    }
    EXPECT_GT(bytes, 0u) << what;
  }
}

int32_t stored_turn_seconds(const CgiSite& site) {
  std::string data = site.read_file("data0001.cgi");
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<uint8_t>(data[292 + i])) << (8 * i);
  return static_cast<int32_t>(u);
}

TEST(GameFileOpen, MissingFilesAreNeverCreatedAndEndTheRequest) {
  for (const char* mode : {"read", "update"}) {
    CgiSite site;
    CgiResult r = run_probe(site, "open", {{"MODE", mode}});
    EXPECT_EQ(r.out, "Error : game data open : No such file or directory") << mode;
    EXPECT_EQ(r.status, 1) << mode;
    EXPECT_FALSE(site.exists("data0001.cgi")) << mode;
  }
}

// A file shorter than one image is what a creation killed before its first
// save leaves: no game. Requests answer it as a missing file and leave it as
// it is; a creation takes it over. A whole game, or more, is a game.
TEST(GameFileOpen, AFileShorterThanOneImageHoldsNoGame) {
  const std::string missing = "Error : game data open : No such file or directory";
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{344}, std::size_t{3787}}) {
    for (const char* mode : {"read", "update"}) {
      CgiSite site;
      const std::string file(size, '\x05');
      site.write_file("data0001.cgi", file);
      CgiResult r = run_probe(site, "open", {{"MODE", mode}});
      EXPECT_EQ(r.out, missing) << size << " " << mode;
      EXPECT_EQ(r.status, 1) << size << " " << mode;
      EXPECT_EQ(site.read_file("data0001.cgi"), file) << size << " " << mode;
    }
    CgiSite site;
    site.write_file("data0001.cgi", std::string(size, '\x05'));
    ASSERT_EQ(::chmod(site.path("data0001.cgi").c_str(), 0644), 0);
    EXPECT_EQ(run_probe(site, "create", {{"TURN", "7"}}).out, "created") << size;
    EXPECT_EQ(stored_turn_seconds(site), 7) << size;
    EXPECT_EQ(site.read_file("data0001.cgi").size(), 3788u) << size;
    struct stat st{};
    ASSERT_EQ(stat(site.path("data0001.cgi").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << size;
  }
  for (std::size_t size : {std::size_t{3788}, std::size_t{4000}}) {
    CgiSite site;
    site.write_file("data0001.cgi", std::string(size, '\0'));
    EXPECT_EQ(run_probe(site, "open", {{"MODE", "update"}}).out, "opened") << size;
  }
}

TEST(GameFileOpen, CreationLeavesAWholeGameAlone) {
  CgiSite site;
  std::string old(3788, '\x05');
  site.write_file("data0001.cgi", old);
  CgiResult r = run_probe(site, "create", {{"TURN", "7"}});
  EXPECT_EQ(r.out, "exists");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(site.read_file("data0001.cgi"), old);
}

TEST(GameFileOpen, OfManySimultaneousCreationsExactlyOneSucceeds) {
  for (bool empty_file_first : {false, true}) {
    CgiSite site;
    if (empty_file_first) site.write_file("data0001.cgi", "");
    std::vector<CgiProcess> procs;
    for (int i = 0; i < 20; ++i) procs.push_back(start_probe(site, "create", {{"TURN", std::to_string(i + 1)}}));
    int created = 0;
    for (CgiProcess& p : procs) {
      CgiResult r = finish(p);
      EXPECT_EQ(r.status, 0) << r.out;
      if (r.out == "created") {
        ++created;
      } else {
        EXPECT_EQ(r.out, "exists");
      }
    }
    EXPECT_EQ(created, 1) << empty_file_first;
    EXPECT_EQ(site.read_file("data0001.cgi").size(), 3788u);
  }
}

TEST(GameFileOpen, ReadersShareTheLock) {
  CgiSite site;
  site.write_file("data0001.cgi", std::string(3788, '\0'));
  HeldLock reader(site.path("data0001.cgi"), F_RDLCK);
  ASSERT_TRUE(reader.ok());
  CgiResult r = run_probe(site, "open", {{"MODE", "read"}});
  EXPECT_EQ(r.out, "opened");
  EXPECT_EQ(r.status, 0);
}

// Another request keeps the locks past the bounded wait: the writers give
// up with an error, before touching either file; the log view shows nothing.
TEST(GameFileOpen, ALockHeldTooLongEndsTheRequestUntouched) {
  CgiSite site;
  std::string data(3788, '\0');
  site.write_file("data0001.cgi", data);
  site.write_file("bbsd0001.log", "entry\n");
  HeldLock data_lock(site.path("data0001.cgi"), F_WRLCK);
  HeldLock log_lock(site.path("bbsd0001.log"), F_WRLCK);
  ASSERT_TRUE(data_lock.ok() && log_lock.ok());
  const std::pair<std::string, std::string> wait = {"LOCK_WAIT_MS", std::to_string(TEST_LOCK_WAIT_MS)};
  const auto begin = std::chrono::steady_clock::now();
  CgiProcess writer = start_probe(site, "increment", {wait});
  CgiProcess reader = start_probe(site, "open", {{"MODE", "read"}, wait});
  CgiProcess appender = start_probe(site, "append", {{"ENTRY", "late"}, wait});
  CgiProcess viewer = start_probe(site, "print_log", {wait});
  const std::string busy = "Error : game data open : Resource temporarily unavailable";
  CgiResult w = finish(writer), r = finish(reader), a = finish(appender), v = finish(viewer);
  const auto waited = std::chrono::steady_clock::now() - begin;
  EXPECT_GE(waited, std::chrono::milliseconds(TEST_LOCK_WAIT_MS));
  EXPECT_LT(waited, std::chrono::milliseconds(LOCK_WAIT_MS));
  EXPECT_EQ(w.out, busy);
  EXPECT_EQ(w.status, 1);
  EXPECT_EQ(r.out, busy);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(a.out, "Error : bbs data open : Resource temporarily unavailable");
  EXPECT_EQ(a.status, 1);
  EXPECT_EQ(v.out, "");
  EXPECT_EQ(v.status, 0);
  data_lock.release();
  log_lock.release();
  EXPECT_EQ(site.read_file("data0001.cgi"), data);
  EXPECT_EQ(site.read_file("bbsd0001.log"), "entry\n");
}

// Many requests at once, each open, load, change, save: none may be lost.
// The test holds the lock while it starts them, so that all of them queue.
// A creation that fails removes its file under its lock; requests waiting
// for that lock then hold it on a file that has no name. Each lets it go
// at once and opens the name anew, where a creation that succeeded has put
// a game: the second of them gets the removed file's lock as soon as the
// first has left it, not when the first request ends (here three times
// the second's bounded wait after its close).
TEST(GameFileOpen, WaitersOnAFileThatARemovalLeftNamelessDoNotQueueOnIt) {
  CgiSite site;
  site.write_file("data0001.cgi", "");  // the failing creation's file
  auto failing = std::make_unique<HeldLock>(site.path("data0001.cgi"), F_WRLCK);
  ASSERT_TRUE(failing->ok());
  const CgiEnv waiter = {{"MODE", "update"},
                         {"LOCK_WAIT_MS", std::to_string(TEST_LOCK_WAIT_MS)},
                         {"AFTER_CLOSE_MS", std::to_string(3 * TEST_LOCK_WAIT_MS)}};
  CgiProcess first = start_probe(site, "open", waiter);
  CgiProcess second = start_probe(site, "open", waiter);
  // Both opened it and wait.
  const std::string file = site.path("data0001.cgi");
  auto waits = [&](const CgiProcess& p) { return runs(p.pid, STORE_PROBE_PATH) && has_open(p.pid, file); };
  for (int i = 0; i < 2000 && !(waits(first) && waits(second)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(waits(first) && waits(second)) << "the requests never opened the file";
  // The creation that succeeds puts its game under the name before the
  // failed one lets go of the removed file.
  site.write_file("data0001.cgi.new", std::string(layout::FILE_SIZE, '\0'));
  ASSERT_EQ(::rename(site.path("data0001.cgi.new").c_str(), site.path("data0001.cgi").c_str()), 0);
  failing.reset();
  const CgiResult a = finish(first), b = finish(second);
  EXPECT_EQ(a.out, "opened");
  EXPECT_EQ(b.out, "opened");
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(b.status, 0);
}

TEST(GameFileConcurrency, SimultaneousRequestsLoseNoChange) {
  CgiSite site;
  site.write_file("data0001.cgi", std::string(3788, '\0'));
  const int n = 60;
  std::vector<CgiProcess> procs;
  {
    HeldLock hold(site.path("data0001.cgi"), F_WRLCK);
    ASSERT_TRUE(hold.ok());
    for (int i = 0; i < n; ++i) procs.push_back(start_probe(site, "increment"));
  }
  for (CgiProcess& p : procs) {
    CgiResult r = finish(p);
    EXPECT_EQ(r.out, "ok");
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_EQ(stored_turn_seconds(site), n);
  EXPECT_EQ(site.read_file("data0001.cgi").size(), 3788u);
}

TEST(GameFileSave, AWriteThatFailsEndsTheRequestAndWithdrawsItsLogEntry) {
  CgiSite site;
  std::string data(3788, '\0');
  site.write_file("data0001.cgi", data);
  site.write_file("bbsd0001.log", "earlier entry\n");
  // Opened read-only, so the save's write fails after the entry went out.
  CgiResult r = run_probe(site, "readonly_save", {{"ENTRY", "unsaved move"}});
  EXPECT_EQ(r.out, "Error : game data write : Bad file descriptor");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(site.read_file("bbsd0001.log"), "earlier entry\n");
  EXPECT_EQ(site.read_file("data0001.cgi"), data);
}

// A save cut short (here by a file size limit, which cuts a write at any
// offset) ends the request and leaves the file as it was: a new file held
// nothing, so what got through is cut off again; over an existing game the
// bytes it overwrote go back, and the move's log entry is withdrawn.
TEST(GameFileSave, AShortWriteEndsTheRequestAndPutsTheOldBytesBack) {
  std::string game(layout::FILE_SIZE, '\0');
  for (std::size_t i = 0; i < game.size(); ++i) game[i] = static_cast<char>(i % 7 + 1);
  game.replace(layout::HP, layout::HP_SIZE, std::string(layout::HP_SIZE, '\0'));
  for (const char* cut : {"1", "1000", "3787"}) {
    for (bool existing : {false, true}) {
      SCOPED_TRACE(std::string(existing ? "an existing game" : "a new file") + ", cut at " + cut);
      CgiSite site;
      if (existing) site.write_file("data0001.cgi", game);
      site.write_file("bbsd0001.log", "earlier entry\n");
      CgiResult r = run_probe(site, "short_save",
                              {{"LIMIT", cut}, {"MODE", existing ? "update" : "create"}, {"ENTRY", "cut move"}});
      EXPECT_EQ(r.out, "Error : game data write");
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(site.read_file("data0001.cgi") == (existing ? game : "")) << "the data file changed";
      EXPECT_EQ(site.read_file("bbsd0001.log"), "earlier entry\n");
    }
  }
}

struct FatalCase {
  int err;
  const char* game;  // "0": none known
  const char* message;
  const char* page;
  const char* error_log;  // the line on standard error
};

TEST(FatalError, PrintsTheMessageWithTheSystemTextAndLogsOneLine) {
  const FatalCase cases[] = {
      {ENOENT, "1", "game data open", "page:Error : game data open : No such file or directory",
       "game.cgi: game 1: game data open : No such file or directory\n"},
      {EACCES, "12", "bbs data open", "page:Error : bbs data open : Permission denied",
       "game.cgi: game 12: bbs data open : Permission denied\n"},
      {0, "1", "game data open", "page:Error : game data open", "game.cgi: game 1: game data open\n"},
      {0, "0", "o_error.html", "page:Error : o_error.html", "game.cgi: o_error.html\n"},
      {EIO, "0", "game.conf", "page:Error : game.conf : Input/output error",
       "game.cgi: game.conf : Input/output error\n"},
  };
  CgiSite site;
  for (const FatalCase& c : cases) {
    CgiResult r = run_probe(site, "fatal",
                            {{"ERRNO", std::to_string(c.err)}, {"MESSAGE", c.message}, {"FATAL_GAME", c.game}});
    EXPECT_EQ(r.out, c.page);
    EXPECT_EQ(r.err, c.error_log);
    EXPECT_EQ(r.status, 1);
  }
}

}  // namespace
