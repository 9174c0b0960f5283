// Writes a site's game 1 for the history's benchmark: the current log and
// ARCHIVES archives, each a game of ENTRIES entries played by the game's own
// rules (claims with their captures, mines laid, blasts on another's and on
// one's own mine), and the data file of the current game with its players
// and its final board, so that the replay's checks all hold.
//
//   make_history_fixture DIR ENTRIES ARCHIVES
//
// Japanese texts are EUC-JP bytes.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "rules/board_rules.h"
#include "game/capture.h"
#include "game/mine_rules.h"
#include "game/move_log.h"
#include "store/game_state.h"
#include "store/layout.h"
#include "store/log_format.h"

namespace {

constexpr int PLAYERS = 12;
constexpr int RANGE = 2;
constexpr const char* PLAYER_WORD = "\xA5\xD7\xA5\xEC\xA5\xA4\xA5\xE4\xA1\xBC";  // プレイヤー
constexpr const char* COMMENT = "\xA4\xE8\xA4\xED\xA4\xB7\xA4\xAF";              // よろしく

struct Game {
  std::string log;
  int hidden[PLAYER_SLOTS] = {};
  std::mt19937 rng;
};

void add(Game& g, const std::string& entry) { g.log += entry + "\n"; }

MoveLogContext context(int slot, int x, int y) {
  MoveLogContext m;
  m.time = "12/01 21:05";
  m.x = static_cast<unsigned>(x + 1);
  m.y = static_cast<unsigned>(y + 1);
  m.host = "192.0.2.44";
  m.mover = field_text(player_table[slot].name);
  m.comment = COMMENT;
  return m;
}

// A random cell that `ok` allows, or false.
template <typename Ok>
bool pick(Game& g, Ok ok, int& x, int& y) {
  std::vector<int> cells;
  for (int i = 0; i < BOARD_CELLS; ++i)
    if (ok(i / BOARD_SIZE, i % BOARD_SIZE)) cells.push_back(i);
  if (cells.empty()) return false;
  const int c = cells[g.rng() % cells.size()];
  x = c / BOARD_SIZE;
  y = c % BOARD_SIZE;
  return true;
}

bool free_cell(int x, int y) { return board_cell(x, y) == CELL_EMPTY || board_cell(x, y) == CELL_CRATER; }

// One move by `slot`; false when it had none.
int free_cells() {
  int n = 0;
  for (int8_t c : game_header.map) n += c == CELL_EMPTY || c == CELL_CRATER || c == CELL_START;
  return n;
}

bool move(Game& g, int slot) {
  int x = 0, y = 0;
  // Many blasts keep the board from filling, as in a long game; more of
  // them as it fills.
  const int roll = free_cells() < 40 ? static_cast<int>(g.rng() % 11) : static_cast<int>(g.rng() % 20);
  if (roll < 5 && player_table[slot].score > 0) {
    ++g.hidden[slot];
    add(g, move_entry(MoveEvent::lay_mine, context(slot, 0, 0)));
    return true;
  }
  const int owner = 1 + static_cast<int>(g.rng() % PLAYERS);
  if (roll < 11 && g.hidden[owner] > 0) {
    if (!pick(g, [&](int cx, int cy) { return free_cell(cx, cy) && can_claim(cx, cy, slot); }, x, y)) return false;
    explode(slot, owner, x, y);
    --g.hidden[owner];
    board_cell(x, y) = static_cast<int8_t>(owner == slot ? CELL_CRATER : owner);
    add(g, owner == slot ? move_entry(MoveEvent::claim_own_mine, context(slot, x, y))
                         : move_entry(MoveEvent::claim_mine, context(slot, x, y),
                                      {0, field_text(player_table[owner].name)}));
    return true;
  }
  if (!pick(g, [&](int cx, int cy) { return can_claim(cx, cy, slot); }, x, y)) return false;
  board_cell(x, y) = static_cast<int8_t>(slot);
  const int captured = capture_all(x, y, slot);
  add(g, move_entry(MoveEvent::claim, context(slot, x, y), {captured, {}}));
  return true;
}

// A game of `entries` entries, the start included; ends when the board is full.
std::string play(int entries, unsigned seed) {
  Game g;
  g.rng.seed(seed);
  clear_board();
  recount_scores();
  add(g, log_format::start_entry("2026/12/01(Tue) 21:00"));
  for (int n = 1; n < entries;) {
    if (board_full()) {
      add(g, std::string(log_format::END_ENTRY));
      break;
    }
    if (move(g, 1 + static_cast<int>(g.rng() % PLAYERS))) ++n;
    recount_scores();
  }
  return g.log;
}

void write_file(const std::string& name, const void* bytes, std::size_t size) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f || std::fwrite(bytes, 1, size, f) != size || std::fclose(f) != 0) {
    std::perror(name.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || chdir(argv[1]) != 0) {
    std::fprintf(stderr, "usage: make_history_fixture DIR ENTRIES ARCHIVES\n");
    return 2;
  }
  const int entries = std::atoi(argv[2]), archives = std::atoi(argv[3]);
  reset_game_state();
  GameHeader& h = game_header;
  h.turn_seconds = 600;
  h.start_time = 1764590400;
  h.next_start = h.start_time;
  h.end_seconds = 10080 * 3600;
  h.restart_seconds = 1440 * 60;
  h.last_update = h.start_time;
  h.player_count = PLAYERS;
  h.mine_count = 5;
  h.mine_range = RANGE;
  h.mine_bonus = 10;
  h.state = STATE_RUNNING;
  set_field_text(player_table[0].name, "Administrator");
  for (int s = 1; s <= PLAYERS; ++s) {
    char name[40];
    std::snprintf(name, sizeof name, "%s%02d", PLAYER_WORD, s);
    set_field_text(player_table[s].name, name);
    player_table[s].icon = s;
  }
  for (int a = archives; a >= 0; --a) {
    const std::string log = play(entries, 7919u * static_cast<unsigned>(a + 1));
    write_file(a == 0 ? "bbsd0001.log" : "bbsd0001.log." + std::to_string(a), log.data(), log.size());
  }
  recount_scores();  // the current game's, played last
  uint8_t image[layout::FILE_SIZE];
  encode_game(image);
  write_file("data0001.cgi", image, sizeof image);
  return 0;
}
