#pragma once
// The byte layout of the game data file, in one place. Integers are 32-bit
// two's complement, least significant byte first; cells are signed bytes;
// texts are NUL-terminated within their fields.

#include <cstddef>
#include <cstdint>

namespace layout {

constexpr std::size_t HEADER_SIZE = 344;
constexpr std::size_t RECORD_SIZE = 164;
constexpr std::size_t FILE_SIZE = HEADER_SIZE + 21 * RECORD_SIZE;  // 3788

// GameHeader offsets.
constexpr std::size_t HP = 0, HP_SIZE = 65;
// The longest home page address that creation and the settings change take.
constexpr std::size_t HP_LIMIT = HP_SIZE - 1;  // 64
constexpr std::size_t MAP = 65, MAP_SIZE = 225;
constexpr std::size_t RESERVED_A = 290, RESERVED_A_SIZE = 2;
constexpr std::size_t TURN_SECONDS = 292;
constexpr std::size_t LAST_UPDATE = 296;
constexpr std::size_t START_TIME = 300;
constexpr std::size_t END_SECONDS = 304;
constexpr std::size_t RESTART_SECONDS = 308;
constexpr std::size_t NEXT_START = 312;
constexpr std::size_t PLAYER_COUNT = 316;
constexpr std::size_t MAX_PLAYERS = 320;
constexpr std::size_t MINE_COUNT = 324;
constexpr std::size_t MINE_RANGE = 328;
constexpr std::size_t MINE_BONUS = 332;
constexpr std::size_t STATE = 336;
constexpr std::size_t RESERVED_B = 340, RESERVED_B_SIZE = 4;

// PlayerRecord offsets, within a record at HEADER_SIZE + slot * RECORD_SIZE.
constexpr std::size_t ICON = 0;
constexpr std::size_t SCORE = 4;
constexpr std::size_t NAME = 8, NAME_SIZE = 33;
// The longest name that registration stores. The turn command and the
// reminder take one byte more: such a name passes their length test and
// is then not found.
constexpr std::size_t NAME_LIMIT = NAME_SIZE - 1;    // 32
constexpr std::size_t LOOKUP_NAME_LIMIT = NAME_SIZE;  // 33
constexpr std::size_t PASSWORD = 41, PASSWORD_SIZE = 17;
// A password is 4 to 16 bytes: the field holds its scrambled bytes and a NUL.
constexpr std::size_t PASSWORD_MIN = 4;
constexpr std::size_t PASSWORD_LIMIT = PASSWORD_SIZE - 1;  // 16
constexpr std::size_t MAIL = 58, MAIL_SIZE = 49;
// The longest mail address that any form takes.
constexpr std::size_t MAIL_LIMIT = MAIL_SIZE - 1;  // 48
// The shortest mail address that the syntax test takes.
constexpr std::size_t MAIL_MIN_LENGTH = 5;
constexpr std::size_t COMMENT = 107, COMMENT_SIZE = 33;
// The longest comment of a move: three bytes fewer than the field holds.
constexpr std::size_t COMMENT_LIMIT = 30;
static_assert(COMMENT_LIMIT < COMMENT_SIZE);
constexpr std::size_t LAST_TURN = 140;
constexpr std::size_t NEXT_TURN = 144;
constexpr std::size_t MINES_LEFT = 148;
constexpr std::size_t MINES_BURIED = 152;
// The record's last eight bytes, free in the record's first layout.
// When the player's last password reminder was mailed; zero in older
// files, which reads as never.
constexpr std::size_t REMINDER_SENT = 156;
// Read by nothing and written zero at registration, kept as it stands
// otherwise: the counts of wrong passwords live in the game's tries file
// (store/tries_file.h). A time found here is left alone.
constexpr std::size_t WRONG_PASSWORDS_UNTIL = 160;

}  // namespace layout

// The in-memory game state as the file's bytes, and back. decode_game also
// makes the state safe to use whatever the bytes hold: player_count is held
// to 0..20 and every text field ends with a NUL inside it. Cells and other
// integers are taken as they stand; their users check what they divide or
// index by (the board rules treat unknown cell codes as nobody's).
void encode_game(uint8_t (&image)[layout::FILE_SIZE]);
void decode_game(const uint8_t (&image)[layout::FILE_SIZE]);
