// Every page of the history for one small fixed game, byte for byte against
// the files in tests/history/golden/: the list, the replay of the current
// game at its first, a middle and its last step and of the finished one, and
// the error pages with each status. The CGI header is compared too, with the
// value of its ETag (which follows the files' identities) left out.
//
// GOLDEN_WRITE=1 ctest -R GoldenPages (or the test binary with that
// variable) writes the files from the program's output instead of comparing;
// read every changed file over before committing it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "hand_made_log.h"
#include "history_site.h"
#include "support/held_lock.h"

namespace {

using namespace hand_log;

const std::string GOLDEN_DIR = std::string(GAME_SITE_DIR) + "/../tests/history/golden/";

// 2026-12-01 12:00 UTC, before the logs' own dates.
constexpr int64_t FIXED_TIME = 1796126400;

class GoldenPages : public HistorySite {
 protected:
  void SetUp() override {
    HistorySite::SetUp();
    game_header.start_time = static_cast<int32_t>(FIXED_TIME);
    game_header.last_update = static_cast<int32_t>(FIXED_TIME + 600);
    game_header.next_start = static_cast<int32_t>(FIXED_TIME + 86400);
    add_player("taro");
    add_player("hana<&>");
    for (int slot = 1; slot <= 2; ++slot) player_table[slot].next_turn = static_cast<int32_t>(FIXED_TIME);
    cell(6, 6) = 1;
    cell(8, 8) = 2;
    cell(7, 6) = 1;
    cell(2, 2) = -2;  // hana's mine, hidden on the board
    player_table[2].mines_left = 2;
    save();
    site.write_file("bbsd0001.log", start() + claim(7, 7, 0, "taro") + claim(9, 9, 0, "hana<&>") +
                                        claim(8, 7, 0, "taro") + lay_mine("hana<&>"));
    site.write_file("bbsd0001.log.1", start() + claim(7, 7, 0, "jiro") + claim(9, 9, 0, "saburo") + end());
    date_files();
  }

  // Every file a page is made from dated long ago, so that the header's
  // date is the same on every run.
  void date_files() const {
    for (const char* f : {"data0001.cgi", "bbsd0001.log", "bbsd0001.log.1", "h_list.html", "h_replay.html",
                          "h_error.html"}) {
      const timespec times[2] = {{static_cast<time_t>(FIXED_TIME), 0}, {static_cast<time_t>(FIXED_TIME), 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, site.path(f).c_str(), times, 0), 0) << f;
    }
  }

  // The answer with the ETag's value put as "…".
  static std::string fixed_answer(const std::string& out) {
    std::string s = "\n" + out;
    const std::size_t header_end = s.find("\n\n");
    const std::size_t at = s.find("\nETag: \"");
    if (at != std::string::npos && at < header_end) {
      const std::size_t from = at + 7;
      const std::size_t to = s.find('\n', from);
      EXPECT_EQ(to - from, 19u) << s.substr(from, to - from);
      s.replace(from, to - from, "\"...\"");
    }
    return s.substr(1);
  }

  void expect_golden(const std::string& name, const CgiResult& r) const {
    SCOPED_TRACE(name);
    EXPECT_EQ(r.status, 0);
    const std::string answer = fixed_answer(r.out);
    const std::string path = GOLDEN_DIR + name;
    if (const char* w = std::getenv("GOLDEN_WRITE"); w != nullptr && std::string(w) == "1") {
      std::ofstream(path, std::ios::binary) << answer;
      return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << "no golden file " << path << " (GOLDEN_WRITE=1 writes it)";
    const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(answer, golden) << "differs from " << path;
  }
};

TEST_F(GoldenPages, TheListAndTheReplaysAsTheyAreShown) {
  const struct {
    const char* name;
    const char* query;
  } pages[] = {
      {"list.txt", "log=1"},
      {"replay_current_first.txt", "log=1&game=0&move=1"},
      {"replay_current_step3.txt", "log=1&game=0&move=3"},
      {"replay_current_last.txt", "log=1&game=0"},
      {"replay_finished.txt", "log=1&game=1"},
      {"replay_finished_first.txt", "log=1&game=1&move=1"},
  };
  for (const auto& p : pages) {
    expect_golden(p.name, history(p.query));
    EXPECT_EQ(history(p.query).err, "") << p.query;
  }
  // A HEAD request gets the same header.
  const CgiResult head = site.run(CgiSite::get_env("log=1", {{"REQUEST_METHOD", "HEAD"}}), {}, HISTORY_CGI_PATH);
  const std::string list = fixed_answer(history("log=1").out), head_answer = fixed_answer(head.out);
  EXPECT_EQ(head_answer.substr(0, head_answer.find("\n\n")), list.substr(0, list.find("\n\n")));
}

TEST_F(GoldenPages, TheErrorPagesWithEachStatus) {
  expect_golden("error_400.txt", history("log=1&game=0&move=abc"));
  expect_golden("error_404_game.txt", history("log=2"));
  expect_golden("error_404_archive.txt", history("log=1&game=3"));
  expect_golden("error_404_step.txt", history("log=1&game=0&move=9"));
  expect_golden("error_405.txt", site.run(CgiSite::post_env("log=1"), "log=1", HISTORY_CGI_PATH));
  {
    HeldLock writer(site.path("data0001.cgi"), F_WRLCK);
    ASSERT_TRUE(writer.ok());
    expect_golden("error_503.txt", site.run(CgiSite::get_env("log=1"), {}, HISTORY_QUICK_WAIT_CGI_PATH));
  }
  site.remove("bbsd0001.log.1");
  ASSERT_EQ(::mkdir(site.path("bbsd0001.log.1").c_str(), 0755), 0);
  expect_golden("error_500.txt", history("log=1&game=1"));
  ASSERT_EQ(::rmdir(site.path("bbsd0001.log.1").c_str()), 0);
  std::string big = start() + claim(7, 7, 0, "taro");
  while (big.size() <= (4u << 20)) big += lay_mine("taro");
  site.write_file("bbsd0001.log.1", big);
  expect_golden("error_413.txt", history("log=1&game=1"));
}

}  // namespace
