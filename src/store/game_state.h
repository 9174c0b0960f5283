#pragma once
// The process-wide game state: one GameHeader and the player table, loaded
// from and saved to the game's data file (store/game_file.h). Every handler
// works on these two objects in memory.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

constexpr int BOARD_SIZE = 15;
constexpr int BOARD_CELLS = BOARD_SIZE * BOARD_SIZE;
constexpr int MAX_PLAYERS = 20;              // player slots 1..20
constexpr int PLAYER_SLOTS = MAX_PLAYERS + 1; // slot 0 is the administrator

// Board cell codes; 1..20 is the owner's slot, -1..-20 that slot's hidden mine.
constexpr int CELL_EMPTY = 0;
constexpr int CELL_START = 100;
constexpr int CELL_CRATER = 101;

constexpr int32_t STATE_CREATED = 0;
constexpr int32_t STATE_RUNNING = 1;
constexpr int32_t STATE_FINISHED = 2;
constexpr int32_t STATE_WAITING = 3;

constexpr uint32_t MAX_GAME_NUMBER = 1000;
// A game number from "log" where a page tests it: 1 to 1000.
constexpr bool valid_game_number(int game) { return game >= 1 && game <= static_cast<int>(MAX_GAME_NUMBER); }

struct GameHeader {
  char hp[65];
  int8_t map[BOARD_CELLS];  // cell (x, y) is map[x * 15 + y]
  uint8_t reserved_a[2];
  int32_t turn_seconds;
  int32_t last_update;
  int32_t start_time;
  int32_t end_seconds;
  int32_t restart_seconds;
  int32_t next_start;
  int32_t player_count;  // 0..20 after load_game, whatever the file holds
  int32_t max_players;
  int32_t mine_count;
  int32_t mine_range;
  int32_t mine_bonus;
  int32_t state;
  uint8_t reserved_b[4];
};

struct PlayerRecord {
  int32_t icon;
  int32_t score;
  char name[33];
  char password[17];  // scrambled, see rules/password.h
  char mail[49];
  char comment[33];
  int32_t last_turn;
  int32_t next_turn;
  int32_t mines_left;
  int32_t mines_buried;
  int32_t reminder_sent;  // when the last password reminder was mailed; 0: never
  int32_t wrong_passwords_until;  // unused: see layout::WRONG_PASSWORDS_UNTIL
};

extern GameHeader game_header;
extern PlayerRecord player_table[PLAYER_SLOTS];

// The header before anything is loaded: every byte zero but max_players.
constexpr GameHeader initial_game_header() {
  GameHeader h{};
  h.max_players = MAX_PLAYERS;
  return h;
}
// Puts the header and the player table back as a process starts them, for
// code that works on more than one game state in one process.
void reset_game_state();

// Cell (x, y), both 0..14; callers check the range first.
inline int8_t& board_cell(int x, int y) { return game_header.map[x * BOARD_SIZE + y]; }
inline bool on_board(long long x, long long y) {
  return x >= 0 && x < BOARD_SIZE && y >= 0 && y < BOARD_SIZE;
}

// The registered players occupy slots 1..registered_players().
inline int registered_players() { return game_header.player_count; }

// A text field as text: up to its first NUL, never past the field.
template <std::size_t N>
std::string_view field_text(const char (&field)[N]) {
  return std::string_view(field, strnlen(field, N));
}

// Stores `text` in a text field, cut to fit with its NUL. Bytes after the
// NUL keep what they held, as the stored format allows.
template <std::size_t N>
void set_field_text(char (&field)[N], std::string_view text) {
  std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}
