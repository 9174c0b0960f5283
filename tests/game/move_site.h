#pragma once
// A running game crafted in the data file, moves posted to the real binary,
// and the saved state decoded back for the checks.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "store/game_state.h"
#include "support/cgi_runner.h"
#include "support/game_image.h"
#include "support/japanese_text.h"
#include "support/url_encode.h"
#include "support/utc_text.h"

// The move pages show where they came from and every placeholder; names the
// move pages do not know come back in braces.
inline const char* const MOVE_TEMPLATES[] = {
    "o_put.html",  "o_put_error.html",  "o_expl.html",      "o_time.html",
    "o_mine.html", "o_mine_error.html", "o_mine_expl.html", "o_mine_nothing.html"};
inline const std::string PLACEHOLDER_LINE =
    "revers={revers} refresh={refresh} nexttime={nexttime} now={now} owner={mine_owner} "
    "reload={reload} last={lastupdate}|{message}{log}{start_time}{ map}{}\n";

struct Move {
  std::string name, pass;
  int command = 0;
  std::string x, y;
  const char* comment = nullptr;  // nullptr: no coment field at all
};

class MoveSite : public ::testing::Test {
 protected:
  CgiSite site;
  int64_t now = 0;  // the time the game was crafted at

  void SetUp() override {
    site.write_conf();
    site.write_file("o_error.html", "error:{message}\n");
    site.write_file("o_error2.html", "error2:{message}\n");
    site.write_file("o_no_start.html", "no_start:{message}\n");
    for (const char* t : MOVE_TEMPLATES) site.write_file(t, std::string(t) + "\n" + PLACEHOLDER_LINE);
    new_game();
  }

  // A running game, started an hour ago, with the start cells and no players.
  void new_game() {
    now = static_cast<int64_t>(std::time(nullptr));
    reset_game_state();
    set_field_text(game_header.hp, "http://example.jp/");
    const int starts[8][2] = {{6, 6}, {6, 8}, {8, 6}, {8, 8}, {4, 7}, {10, 7}, {7, 4}, {7, 10}};
    for (const auto& s : starts) board_cell(s[0], s[1]) = CELL_START;
    game_header.turn_seconds = 600;
    game_header.start_time = static_cast<int32_t>(now - 3600);
    game_header.last_update = static_cast<int32_t>(now - 3600);
    game_header.end_seconds = 7 * 86400;
    game_header.restart_seconds = 86400;
    game_header.next_start = static_cast<int32_t>(now - 3600 + 86400);
    game_header.max_players = 20;
    game_header.mine_count = 3;
    game_header.mine_range = 1;
    game_header.mine_bonus = 3;
    game_header.state = STATE_RUNNING;
    set_field_text(player_table[0].name, "Administrator");
  }

  // Registers a player whose turn has come; returns the slot.
  int add_player(const std::string& name, const std::string& pass = "secret1") {
    int slot = ++game_header.player_count;
    PlayerRecord& p = player_table[slot];
    set_field_text(p.name, name);
    std::memset(p.password, 0, sizeof p.password);
    for (std::size_t i = 0; i < pass.size() && i < 16; ++i) {
      p.password[i] = static_cast<char>(pass[i] ^ CgiSite::TEST_KEY[i]);
    }
    set_field_text(p.mail, "player@example.jp");
    set_field_text(p.comment, "hello");
    p.icon = slot;
    p.next_turn = static_cast<int32_t>(now - 60);
    p.last_turn = 0;
    p.mines_left = 3;
    return slot;
  }

  static int8_t& cell(int x, int y) { return board_cell(x, y); }

  // Each slot's cells and buried mines, counted from the board alone.
  struct BoardCounts {
    int score[PLAYER_SLOTS] = {}, mines[PLAYER_SLOTS] = {};
  };
  static BoardCounts board_counts() {
    BoardCounts n;
    for (int8_t c : game_header.map) {
      if (c >= 1 && c <= MAX_PLAYERS) ++n.score[c];
      if (c <= -1 && c >= -MAX_PLAYERS) ++n.mines[-c];
    }
    return n;
  }

  // Scores and buried mines as the crafted board has them.
  static void settle_counts() {
    const BoardCounts n = board_counts();
    for (int s = 1; s <= MAX_PLAYERS; ++s) {
      player_table[s].score = n.score[s];
      player_table[s].mines_buried = n.mines[s];
    }
  }

  std::string file_bytes() const { return site.read_file("data0001.cgi"); }

  void save() {
    settle_counts();
    site.write_file("data0001.cgi", game_image());
  }

  void load() { load_game_image(file_bytes()); }

  static std::string body(const Move& m, std::string_view game = "1") {
    std::string b = "mode=game&log=" + std::string(game) + "&name=" + url_encode(m.name) +
                    "&pass=" + url_encode(m.pass) + "&command=" + std::to_string(m.command) +
                    "&x=" + m.x + "&y=" + m.y;
    if (m.comment != nullptr) b += "&coment=" + url_encode(m.comment);
    return b;
  }

  CgiResult post(const Move& m, const CgiEnv& env = {}) const {
    return site.post(body(m), env);
  }

  // The page of a move; the saved state is loaded back.
  std::string play(const Move& m, const CgiEnv& env = {}) {
    CgiResult r = post(m, env);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    load();
    return page_body(r);
  }

  std::string log() const { return site.read_file("bbsd0001.log"); }

  // Re-runs `attempt` (which crafts a game with new_game and plays) until it
  // ran within one second, so that the program's now is the test's `now`.
  template <typename F>
  void within_one_second(F attempt) {
    for (int tries = 0; tries < 5; ++tries) {
      attempt();
      if (static_cast<int64_t>(std::time(nullptr)) == now) return;
    }
    FAIL() << "the clock kept moving";
  }

  // Scores equal the board's counts, each player's buried mines their mines
  // on the board.
  static void expect_invariants() {
    const BoardCounts n = board_counts();
    for (int s = 1; s <= game_header.player_count; ++s) {
      EXPECT_EQ(player_table[s].score, n.score[s]) << "slot " << s;
      EXPECT_EQ(player_table[s].mines_buried, n.mines[s]) << "slot " << s;
    }
  }
};
