// Writes the data file and the log of game 1 for one benchmark scenario into
// a directory that already holds game.conf (passwords are scrambled with its
// key through the game's own scramble_password):
//
//   make_fixture DIR SCENARIO LOG_ENTRIES
//
// Scenarios: "view" a busy running game (20 players, a board that is full
// but for a few hidden mines); "claim" the same game with the centre cell
// free, so that player 1 claiming (8,8) captures in seven directions;
// "mine" the centre cell hiding player 2's mine, next to a cell of player 1,
// who sets it off by laying a mine there; "register" 19 players, so that one more may join.
// The admin password is "adminpass", player k's "pass00kk".
// Japanese texts are EUC-JP bytes.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "game/move_log.h"
#include "rules/password.h"
#include "store/game_state.h"
#include "store/layout.h"

namespace {

constexpr const char* PLAYER_WORD = "\xA5\xD7\xA5\xEC\xA5\xA4\xA5\xE4\xA1\xBC";  // プレイヤー
// よろしく, がんばります, 角を取ります, 地雷に注意
constexpr const char* COMMENTS[] = {
    "\xA4\xE8\xA4\xED\xA4\xB7\xA4\xAF",
    "\xA4\xAC\xA4\xF3\xA4\xD0\xA4\xEA\xA4\xDE\xA4\xB9",
    "\xB3\xD1\xA4\xF2\xBC\xE8\xA4\xEA\xA4\xDE\xA4\xB9",
    "\xC3\xCF\xCD\xEB\xA4\xCB\xC3\xED\xB0\xD5",
};
constexpr int COMMENT_COUNT = sizeof COMMENTS / sizeof COMMENTS[0];

constexpr int CENTRE = 7;

void set_password(char (&field)[17], const char* clear) { scramble_password(field, clear); }

void fill_player(int slot, int32_t now) {
  PlayerRecord& p = player_table[slot];
  p.icon = slot;
  char text[64];
  std::snprintf(text, sizeof text, "%s%02d", PLAYER_WORD, slot);
  set_field_text(p.name, text);
  std::snprintf(text, sizeof text, "pass%04d", slot);
  set_password(p.password, text);
  std::snprintf(text, sizeof text, "player%02d@example.jp", slot);
  set_field_text(p.mail, text);
  set_field_text(p.comment, slot % 5 == 0 ? "&nbsp" : COMMENTS[slot % COMMENT_COUNT]);
  p.last_turn = now - 900 - slot * 10;
  p.next_turn = now - 300 - slot * 10;  // every player's turn has come
  p.mines_left = 3;
}

void fill_header(int32_t now, int players) {
  GameHeader& h = game_header;
  set_field_text(h.hp, "http://www.example.jp/~admin/");
  h.turn_seconds = 600;
  h.start_time = now - 7200;
  h.next_start = h.start_time;
  h.end_seconds = 10080 * 3600;  // far away: every view leaves the schedule alone
  h.restart_seconds = 1440 * 60;
  h.last_update = now - 120;
  h.player_count = players;
  h.max_players = 20;
  h.mine_count = 5;
  h.mine_range = 3;
  h.mine_bonus = 10;
  h.state = STATE_RUNNING;
  PlayerRecord& admin = player_table[0];
  set_field_text(admin.name, "Administrator");
  set_password(admin.password, "adminpass");
  set_field_text(admin.mail, "admin@example.jp");
}

// Blocks of 3 by 3 cells, each owned by one of the players.
void fill_board(int players) {
  for (int x = 0; x < BOARD_SIZE; ++x)
    for (int y = 0; y < BOARD_SIZE; ++y)
      board_cell(x, y) = static_cast<int8_t>(1 + ((x / 3) * 5 + (y / 3) * 3) % players);
}

void lay_mine(int x, int y, int owner) {
  board_cell(x, y) = static_cast<int8_t>(-owner);
  ++player_table[owner].mines_buried;
}

// Around the free centre, seven rays hold two cells of other players closed
// by a cell of player 1; on the eighth player 1 touches the centre, as a
// claim needs.
void prepare_capture() {
  static const int DIRECTIONS[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1},
                                       {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  board_cell(CENTRE, CENTRE) = CELL_EMPTY;
  for (const auto& d : DIRECTIONS) {
    board_cell(CENTRE + d[0], CENTRE + d[1]) = 2;
    board_cell(CENTRE + 2 * d[0], CENTRE + 2 * d[1]) = 3;
    board_cell(CENTRE + 3 * d[0], CENTRE + 3 * d[1]) = 1;
  }
  board_cell(CENTRE + 1, CENTRE + 1) = 1;
}

void recount() {
  for (int s = 0; s < PLAYER_SLOTS; ++s) player_table[s].score = 0;
  for (int8_t cell : game_header.map)
    if (cell >= 1 && cell <= registered_players()) ++player_table[cell].score;
}

void write_data_file() {
  uint8_t image[layout::FILE_SIZE];
  encode_game(image);
  FILE* f = std::fopen("data0001.cgi", "wb");
  if (!f || std::fwrite(image, 1, sizeof image, f) != sizeof image || std::fclose(f) != 0) {
    std::perror("data0001.cgi");
    std::exit(1);
  }
}

// Entries as the moves write them, a claim in most, a mine in every tenth,
// oldest first, from LOG_ENTRIES minutes ago to now.
void write_log(int entries, int32_t now, int players) {
  FILE* f = std::fopen("bbsd0001.log", "wb");
  if (!f) {
    std::perror("bbsd0001.log");
    std::exit(1);
  }
  for (int i = 0; i < entries; ++i) {
    time_t when = now - static_cast<time_t>(entries - i) * 60;
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%m/%d %H:%M", std::localtime(&when));
    int slot = 1 + i % players;
    const char* comment = COMMENTS[i % COMMENT_COUNT];
    char host[48];
    std::snprintf(host, sizeof host, "p%d-ipad%02d.tokyo.example.ne.jp", 1000 + i % 977, i % 61);
    MoveLogContext m;
    m.time = stamp;
    m.x = static_cast<unsigned>(1 + i % 15);
    m.y = static_cast<unsigned>(1 + i * 7 % 15);
    m.host = host;
    m.mover = player_table[slot].name;
    m.comment = comment;
    std::string entry = i % 10 == 9 ? move_entry(MoveEvent::lay_mine, m)
                                    : move_entry(MoveEvent::claim, m, {i % 4, {}});
    entry += '\n';
    if (std::fwrite(entry.data(), 1, entry.size(), f) != entry.size()) {
      std::perror("bbsd0001.log");
      std::exit(1);
    }
  }
  if (std::fclose(f) != 0) {
    std::perror("bbsd0001.log");
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_fixture DIR view|claim|mine|register LOG_ENTRIES\n");
    return 2;
  }
  if (chdir(argv[1]) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  const std::string scenario = argv[2];
  const int entries = std::atoi(argv[3]);
  const int32_t now = static_cast<int32_t>(std::time(nullptr));
  const int players = scenario == "register" ? 19 : 20;

  fill_header(now, players);
  for (int slot = 1; slot <= players; ++slot) fill_player(slot, now);
  fill_board(players);
  lay_mine(0, 14, 4);
  lay_mine(14, 0, 9);
  lay_mine(3, 11, 17);
  if (scenario == "claim") {
    prepare_capture();
    board_cell(0, 0) = CELL_EMPTY;  // the claim leaves the board short of full: no game end
  } else if (scenario == "mine") {
    board_cell(CENTRE + 1, CENTRE) = 1;  // player 1 touches the mined cell
    lay_mine(CENTRE, CENTRE, 2);
  } else if (scenario != "view" && scenario != "register") {
    std::fprintf(stderr, "make_fixture: unknown scenario %s\n", scenario.c_str());
    return 2;
  }
  recount();
  write_data_file();
  write_log(entries, now, players);
  return 0;
}
