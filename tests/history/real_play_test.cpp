// The main check of the history: random games played through game.cgi
// (claims, captures, mines laid and set off, self-blasts, board-full and
// forced ends, restarts that archive), then every game replayed by
// history.cgi must reproduce each logged capture count, and the current
// game the data file's board.

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "rules/board_rules.h"
#include "game/mine_rules.h"
#include "history_site.h"
#include "io/decimal_text.h"
#include "support/utc_text.h"

namespace {

// The blast range is the game's setting of today, so every game of one
// site is played with the same range; each range is a site of its own.
class RealPlay : public HistorySite, public ::testing::WithParamInterface<int> {
 protected:
  struct Played {
    std::vector<int> captures;  // each plain claim's count, as its page showed it
    int moves = 0, blasts = 0, self_blasts = 0, mines = 0;
    bool board_full = false;
    std::vector<std::string> winners;  // the most cells on the data file's last board
  };

  static std::string html(const std::string& text) {
    std::string o;
    for (char c : text) {
      if (c == '&') o += "&amp;";
      else if (c == '"') o += "&quot;";
      else if (c == '<') o += "&lt;";
      else if (c == '>') o += "&gt;";
      else o += c;
    }
    return o;
  }

  // The names that `text` gives after `head`, each in <bdi>, in sorted order.
  static std::vector<std::string> named_after(const std::string& text, const std::string& head) {
    std::vector<std::string> names;
    std::size_t at = text.find(head);
    if (at == std::string::npos) return names;
    at += head.size();
    for (;;) {
      if (text.compare(at, 5, "<bdi>") != 0) break;
      const std::size_t end = text.find("</bdi>", at);
      names.push_back(text.substr(at + 5, end - at - 5));
      at = end + 6;
      if (text.compare(at, std::strlen(H_WINNER_SEPARATOR), H_WINNER_SEPARATOR) != 0) break;
      at += std::strlen(H_WINNER_SEPARATOR);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::vector<std::string> sorted_html(std::vector<std::string> names) {
    for (std::string& n : names) n = html(n);
    std::sort(names.begin(), names.end());
    return names;
  }

  // Read from the data file after the game's end.
  static std::vector<std::string> file_winners() {
    std::vector<int> cells(game_header.player_count + 1, 0);
    for (int i = 0; i < BOARD_CELLS; ++i)
      if (game_header.map[i] >= 1 && game_header.map[i] <= game_header.player_count) ++cells[game_header.map[i]];
    int most = 0;
    for (int slot = 1; slot <= game_header.player_count; ++slot) most = std::max(most, cells[slot]);
    std::vector<std::string> names;
    for (int slot = 1; slot <= game_header.player_count; ++slot)
      if (cells[slot] == most) names.emplace_back(field_text(player_table[slot].name));
    return names;
  }

  // The script data's steps: each one's kind, and the codes after the last.
  struct ScriptSteps {
    std::vector<int> kinds;
    std::vector<int> codes = std::vector<int>(BOARD_CELLS, 0);
    std::vector<int> hidden;
  };
  static ScriptSteps script_steps(const std::string& page) {
    ScriptSteps st;
    const std::size_t data = page.find("<script id=\"replay-data\"");
    const std::size_t h = page.find("\"hidden\":[", data);
    if (data == std::string::npos || h == std::string::npos) {
      ADD_FAILURE() << "no script data with hidden cells";
      return st;
    }
    for (std::size_t at = h + 10; page[at] != ']';) {
      if (page[at] == ',') ++at;
      std::size_t used = 0;
      st.hidden.push_back(std::stoi(page.substr(at), &used));
      at += used;
    }
    const std::size_t end = page.find("]}", data);
    for (std::size_t at = page.find("\n[", data); at < end; at = page.find("\n[", at + 1)) {
      std::vector<int> v;
      std::size_t p = at + 2;
      while (page[p] != ']') {
        if (page[p] == ',') ++p;
        std::size_t used = 0;
        v.push_back(std::stoi(page.substr(p), &used));
        p += used;
      }
      st.kinds.push_back(v.size() > 1 ? v[1] : -1);
      for (std::size_t j = 2; j + 2 < v.size(); j += 3) st.codes[v[j]] = v[j + 2];
    }
    return st;
  }

  static int script_moves(const ScriptSteps& st) {
    int n = 0;
    for (int k : st.kinds) n += k != 2;
    return n;
  }

  // The cell images of the game page's board, by map index (it prints row by row).
  std::vector<std::string> game_page_images() {
    CgiResult r = site.get("log=1");
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> images(BOARD_CELLS, "?");
    const std::string at = "<td><img src=\"gifs/";
    std::size_t p = r.out.find("<table");
    for (int k = 0; k < BOARD_CELLS; ++k) {
      p = r.out.find(at, p);
      if (p == std::string::npos) break;
      p += at.size();
      images[(k % BOARD_SIZE) * BOARD_SIZE + k / BOARD_SIZE] = r.out.substr(p, r.out.find(".gif", p) - p);
    }
    return images;
  }

  void view() {
    CgiResult r = site.get("log=1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }

  // The schedule of the game page ends nothing and starts the next game:
  // the log is archived and a fresh one opens with the start entry.
  void start_next_game(int mine_range) {
    load();
    now = static_cast<int64_t>(std::time(nullptr));
    game_header.state = STATE_FINISHED;
    game_header.start_time = static_cast<int32_t>(now - 200000);
    game_header.end_seconds = 3600;
    game_header.restart_seconds = 60;
    game_header.turn_seconds = 60;
    game_header.next_start = static_cast<int32_t>(now - 5);
    game_header.last_update = static_cast<int32_t>(now - 10000);
    game_header.mine_range = mine_range;
    save();
    view();
    load();
    ASSERT_EQ(game_header.state, STATE_RUNNING);
  }

  void add_players(int count, int game_index) {
    static const char8_t* const NAMES[] = {u8"太郎", u8"花子", u8"A&B", u8"次郎", u8"\"q\"", u8"ゆき"};
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(euc(NAMES[i]) + std::to_string(game_index));
    add_named_players(names);
  }

  void add_named_players(const std::vector<std::string>& names) {
    load();
    for (const std::string& name : names) {
      int slot = add_player(name);
      player_table[slot].mines_left = 4;
    }
    save();
  }

  // One move by a random player on a random cell the rules allow; false
  // when the game ended with it.
  // Without mines a game fills its board.
  bool random_move(std::mt19937& rng, Played& p, bool mines = true) {
    load();
    const int players = game_header.player_count;
    const int slot = 1 + static_cast<int>(rng() % players);
    const bool mine = mines && rng() % 4 == 0 && player_table[slot].mines_left > 0;
    std::vector<int> cells;
    for (int x = 0; x < BOARD_SIZE; ++x)
      for (int y = 0; y < BOARD_SIZE; ++y)
        if (mine ? can_lay_mine(x, y, slot) : can_claim(x, y, slot)) cells.push_back(x * BOARD_SIZE + y);
    if (cells.empty()) return true;
    const int cell = cells[rng() % cells.size()];
    static const char* const COMMENTS[] = {nullptr, "go", "1&2", ""};
    return move_at(slot, mine, cell, COMMENTS[rng() % 4], p);
  }

  // The move of `slot` on `cell` (x * BOARD_SIZE + y), which the rules
  // allow; false when the game ended with it.
  bool move_at(int slot, bool mine, int cell, const char* comment, Played& p) {
    const int players = game_header.player_count;
    for (int s = 1; s <= players; ++s) player_table[s].next_turn = static_cast<int32_t>(std::time(nullptr) - 1);
    save();
    Move m{"", "secret1", mine ? 1 : 0,
           std::to_string(cell / BOARD_SIZE + 1), std::to_string(cell % BOARD_SIZE + 1), comment};
    m.name = std::string(field_text(player_table[slot].name));
    const std::string page = play(m);
    const std::string kind = page.substr(0, page.find('\n'));
    if (kind == "o_put.html") {
      const std::size_t at = page.find("revers=") + 7;
      p.captures.push_back(std::stoi(page.substr(at)));
    } else if (kind == "o_expl.html" || kind == "o_mine_expl.html") {
      ++p.blasts;
      if (page.find("owner=" + m.name + " ") != std::string::npos) ++p.self_blasts;
    } else if (kind == "o_mine.html") {
      ++p.mines;
    } else {
      ADD_FAILURE() << "a move the rules allow was refused: " << kind;
      return true;
    }
    ++p.moves;
    if (game_header.state == STATE_FINISHED) {
      p.board_full = true;
      return false;
    }
    return true;
  }

  // The forced end: its time has passed when the game page is next viewed.
  void force_end() {
    load();
    game_header.start_time = static_cast<int32_t>(std::time(nullptr) - game_header.end_seconds - 1);
    save();
    view();
    load();
    ASSERT_EQ(game_header.state, STATE_FINISHED);
  }

  // Every capture count of the replay's move list, in order.
  static std::vector<int> listed_captures(const std::string& page) {
    std::vector<int> counts;
    const std::string word = H_CLAIM;
    for (std::size_t at = page.find(word); at != std::string::npos; at = page.find(word, at + 1))
      counts.push_back(std::stoi(page.substr(at + word.size())));
    return counts;
  }

  static std::string expected_image(int code, int icon) {
    if (code >= 1 && code <= MAX_PLAYERS) return decimal_text(icon, 2);
    if (code == CELL_START) return "-1";
    if (code == CELL_CRATER) return "-2";
    return "00";
  }

  // The replay of the current game ends on the data file's board, cell for cell.
  void expect_current_board(const std::string& page) {
    load();
    const std::vector<std::string> shown = board_images(page);
    for (int i = 0; i < BOARD_CELLS; ++i) {
      const int code = game_header.map[i];
      if (code <= -1 && code >= -MAX_PLAYERS) {
        EXPECT_TRUE(shown[i] == "00" || shown[i] == "-2") << "hidden mine at " << i << ": " << shown[i];
      } else {
        const int icon = code >= 1 && code <= MAX_PLAYERS ? player_table[code].icon : 0;
        EXPECT_EQ(shown[i], expected_image(code, icon)) << "cell " << i;
      }
    }
  }

  std::string replay_page(int which) {
    std::string status;
    std::string page = history_body(history("log=1&game=" + std::to_string(which)), &status);
    EXPECT_EQ(status, "200");
    EXPECT_EQ(page.find("check bad"), std::string::npos) << page.substr(0, 1000);
    return page;
  }
};

TEST_P(RealPlay, EveryRandomGameReplaysToItsLoggedCountsAndTheStoredBoard) {
  const int range = GetParam();
  constexpr int GAMES = 5;
  std::vector<Played> games;
  int mines_on_craters = 0;
  site.write_file("o_view.html", "view:{message}\n{map}\n");
  for (int g = 0; g < GAMES; ++g) {
    std::mt19937 rng(static_cast<unsigned>(1234 + 10 * range + g));
    start_next_game(range);
    add_players(2 + g % 5, g);
    Played p;
    // Game 1 claims until the board is full; the others end by force.
    const int budget = g == 1 ? 1000 : 60 + 40 * g;
    for (int i = 0; i < budget && random_move(rng, p, g != 1); ++i) {
    }
    if (!p.board_full) force_end();
    if (g == 1) {
      EXPECT_TRUE(p.board_full) << "game 1 should have filled the board";
    }
    const std::string page = replay_page(0);
    EXPECT_NE(page.find(H_CHECK_BOARD_OK), std::string::npos);
    EXPECT_EQ(listed_captures(page), p.captures);
    expect_current_board(page);
    load();
    p.winners = file_winners();
    // The last step draws every cell as the game page does, a hidden mine
    // on a crater too; the script's last step the same.
    const std::vector<std::string> game_cells = game_page_images(), replay_cells = board_images(page);
    const ScriptSteps st = script_steps(page);
    std::vector<int> hidden_on_craters;
    for (int i = 0; i < BOARD_CELLS; ++i) {
      EXPECT_EQ(replay_cells[i], game_cells[i]) << "game " << g << " cell " << i;
      if (game_header.map[i] < 0 && st.codes[i] == CELL_CRATER) hidden_on_craters.push_back(i);
    }
    EXPECT_EQ(st.hidden, hidden_on_craters) << "game " << g;
    mines_on_craters += static_cast<int>(hidden_on_craters.size());
    // Moves counted alike: the replay's last step, its script data, the list.
    EXPECT_NE(page.find(std::string(H_STEP_ALL) + std::to_string(p.moves) + H_MOVES_UNIT + ": "), std::string::npos)
        << "game " << g;
    EXPECT_EQ(script_moves(st), p.moves) << "game " << g;
    // The move list numbers the moves alone, from 1: it starts at 0 with the
    // start, and neither the start nor the end shows its number.
    EXPECT_NE(page.find("<ol id=\"moves\" class=\"moves\" start=\"0\">\n<li id=\"m1\" class=\"no-move\">"),
              std::string::npos);
    EXPECT_NE(page.find("<li id=\"m2\"><a"), std::string::npos);
    EXPECT_NE(page.find("<li id=\"m" + std::to_string(p.moves + 2) + "\" class=\"no-move\">"), std::string::npos)
        << "the end entry of game " << g;
    EXPECT_NE(page.find("<output id=\"step-number\" for=\"step-range\">" + std::to_string(p.moves) + "</output>"),
              std::string::npos)
        << "game " << g;
    // The end entry, the last step, names the winners, as the move list's item does.
    const std::size_t step_text = page.find("<p id=\"step-text\"");
    const std::string shown_step = page.substr(step_text, page.find("</p>", step_text) - step_text);
    EXPECT_EQ(named_after(shown_step, std::string(H_L_WINNER) + " "), sorted_html(p.winners)) << shown_step;
    games.push_back(p);
  }
  EXPECT_GT(mines_on_craters, 0) << "no game hid a mine on a crater";
  int blasts = 0, self_blasts = 0, mines = 0;
  for (const Played& p : games) {
    blasts += p.blasts;
    self_blasts += p.self_blasts;
    mines += p.mines;
  }
  EXPECT_GT(blasts, 0);
  EXPECT_GT(self_blasts, 0);
  EXPECT_GT(mines, 0);
  // The archives replay as they did when they were current.
  for (int which = 1; which < GAMES; ++which) {
    const std::string page = replay_page(which);
    EXPECT_EQ(listed_captures(page), games[GAMES - 1 - which].captures) << "archive " << which;
  }
  // A later change of the blast range: the current game, whose blasts were
  // set off under the range of the data file, no longer checks out when it
  // had one; an archive replays with the range it was played with, found
  // by its counts, and the page says which when it is not today's.
  load();
  const int changed = range % 3 + 1;
  game_header.mine_range = changed;
  save();
  const std::string range_note = std::string(H_RANGE_USED) + std::to_string(range) + H_RANGE_USED_END +
                                 std::to_string(changed) + H_RANGE_CLOSE;
  for (int which = 0; which < GAMES; ++which) {
    const Played& p = games[GAMES - 1 - which];
    const std::string page = history_body(history("log=1&game=" + std::to_string(which)));
    if (which == 0) {
      EXPECT_EQ(page.find("check bad") != std::string::npos, p.blasts > 0) << "game " << which;
      continue;
    }
    EXPECT_EQ(page.find("check bad"), std::string::npos) << "archive " << which;
    EXPECT_EQ(listed_captures(page), p.captures) << "archive " << which;
    EXPECT_EQ(page.find(range_note) != std::string::npos, p.blasts > 0) << "archive " << which;
  }
  {
    const std::string list = history_body(history("log=1"));
    const std::size_t archives = list.find("id=\"game-1\"");
    ASSERT_NE(archives, std::string::npos);
    EXPECT_EQ(list.find("check bad", archives), std::string::npos) << "archives under the range found";
  }
  game_header.mine_range = range;
  save();
  std::string status;
  const std::string list = history_body(history("log=1"), &status);
  EXPECT_EQ(status, "200");
  EXPECT_EQ(list.find("check bad"), std::string::npos);
  for (int which = 0; which < GAMES; ++which) {
    const Played& p = games[GAMES - 1 - which];
    const std::string moves = std::to_string(p.moves) + H_MOVES_UNIT;
    const std::size_t card = list.find("id=\"game-" + std::to_string(which) + "\"");
    ASSERT_NE(card, std::string::npos) << which;
    const std::string shown = list.substr(card, list.find("</section>", card) - card);
    EXPECT_NE(shown.find("<dd>" + moves + "</dd>"), std::string::npos) << which;
    // Every game here ended: each card names its winners.
    EXPECT_EQ(named_after(shown, std::string("<dt>") + H_L_WINNER + "</dt><dd class=\"winner\">"),
              sorted_html(p.winners))
        << which << shown;
  }
  // The start the current game had: the data file's, which the
  // administrator moves (here the forced end did) after the start entry.
  load();
  const std::size_t current = list.find("id=\"game-0\"");
  const std::string start = std::string("<dt>") + H_L_START + "</dt><dd>" + utc_text(game_header.start_time) + "</dd>";
  EXPECT_NE(list.find(start, current), std::string::npos) << list.substr(current, 600);
  EXPECT_LT(list.find(start, current), list.find("id=\"game-1\""));
}

// Players whose names open with the words of another kind of entry: the
// blasts on their mines are logged with the name first, and replay as
// blasts on their mines.
TEST_P(RealPlay, OwnersNamedWithAnEntrysWordsReplayAsOwners) {
  const std::vector<std::string> names = {euc(u8"自爆 太郎"), euc(u8"奪取:12"), euc(u8"自分の地雷で自爆"),
                                          euc(u8"地雷を設置")};
  const int players = static_cast<int>(names.size());
  std::mt19937 rng(static_cast<unsigned>(77 + GetParam()));
  start_next_game(GetParam());
  add_named_players(names);
  Played p;
  // Each lays a mine where the next player then claims, after claims that
  // give them both cells near it.
  for (int owner = 1; owner <= players; ++owner) {
    const int mover = owner % players + 1;
    int cell = -1;
    for (int tries = 0; tries < 100 && cell < 0; ++tries) {
      ASSERT_TRUE(random_move(rng, p, false));
      for (int c = 0; c < BOARD_CELLS && cell < 0; ++c)
        if (can_lay_mine(c / BOARD_SIZE, c % BOARD_SIZE, owner) &&
            can_claim(c / BOARD_SIZE, c % BOARD_SIZE, mover))
          cell = c;
    }
    ASSERT_GE(cell, 0) << "no cell for the mine of " << owner;
    ASSERT_TRUE(move_at(owner, true, cell, "m", p));
    load();
    ASSERT_TRUE(move_at(mover, false, cell, "oops", p));
  }
  force_end();
  const std::string log = site.read_file("bbsd0001.log");
  for (const std::string& name : names)
    EXPECT_NE(log.find(" " + name + euc(u8"の地雷を踏む")), std::string::npos) << "no blast on the mine of " << name;
  const std::string page = replay_page(0);
  EXPECT_NE(page.find(H_CHECK_BOARD_OK), std::string::npos);
  EXPECT_EQ(listed_captures(page), p.captures);
  expect_current_board(page);
}

INSTANTIATE_TEST_SUITE_P(BlastRanges, RealPlay, ::testing::Values(1, 2, 3));

}  // namespace
