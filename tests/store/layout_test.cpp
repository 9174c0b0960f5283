/*
 * Checks the byte layout of the saved game both ways: filling the global game state and encoding
 * it must give bytes laid out by hand, and decoding those bytes must give the values back. The
 * encoder and decoder share that global state, so a test sets it through the sample or a decode
 * before it reads fields or encodes. Offsets are written as plain numbers, so a shifted field
 * shows up as a mismatch. The later tests decode damaged or unusual images and check what the
 * accessors make of them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "store/layout.h"
#include "store_test_support.h"

namespace {

using Image = std::vector<uint8_t>;

// Writes consecutive bytes from `at` with no bounds check, so the image must already be large
// enough. Negative values are spelled as two's complement bytes, such as 0xFD for -3.
void put(Image& img, std::size_t at, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) img[at++] = b;
}
// The + 1 copies the terminating NUL too.
void put_text(Image& img, std::size_t at, const char* text) {
  std::memcpy(img.data() + at, text, std::strlen(text) + 1);
}

// A game in memory and, by hand at the file's offsets, the bytes it must give.
struct Sample {
  // 3788 is the 344-byte header plus 21 records of 164 bytes. Bytes not set below stay zero, so
  // the encoder must give zero there as well.
  Image bytes = Image(3788, 0);
  Sample() {
    reset_game_state();
    set_field_text(game_header.hp, "http://example.org/");
    put_text(bytes, 0, "http://example.org/");
    board_cell(2, 3) = -3;  // a hidden mine of slot 3
    put(bytes, 65 + 15 * 2 + 3, {0xFD});
    // Row 14, column 14 is cell 14 * 15 + 14 = 224, the last of the board: byte 289, right before
    // the reserved bytes at 290.
    board_cell(14, 14) = CELL_CRATER;
    put(bytes, 65 + 224, {101});
    game_header.reserved_a[0] = 0xAA;
    game_header.reserved_a[1] = 0xBB;
    put(bytes, 290, {0xAA, 0xBB});
    game_header.turn_seconds = 600;
    put(bytes, 292, {0x58, 0x02, 0, 0});
    game_header.last_update = -2;
    put(bytes, 296, {0xFE, 0xFF, 0xFF, 0xFF});
    // Four different bytes, so any wrong byte order shows.
    game_header.start_time = 0x01020304;
    put(bytes, 300, {4, 3, 2, 1});
    game_header.next_start = 0x12345678;
    put(bytes, 312, {0x78, 0x56, 0x34, 0x12});
    game_header.player_count = 20;
    put(bytes, 316, {20, 0, 0, 0});
    game_header.max_players = 20;
    put(bytes, 320, {20, 0, 0, 0});
    game_header.mine_bonus = 32;
    put(bytes, 332, {32, 0, 0, 0});
    game_header.state = STATE_WAITING;
    put(bytes, 336, {3, 0, 0, 0});
    game_header.reserved_b[3] = 0xCC;
    put(bytes, 343, {0xCC});
    fill_slot_20();
  }
  void fill_slot_20() {
    const std::size_t r = 344 + 164 * 20;  // 3624
    PlayerRecord& p = player_table[20];
    p.icon = 7;
    put(bytes, r + 0, {7, 0, 0, 0});
    p.score = 225;
    put(bytes, r + 4, {225, 0, 0, 0});
    set_field_text(p.name, "\xa4\xb5\xa4\xea");  // EUC-JP passes through as bytes
    put_text(bytes, r + 8, "\xa4\xb5\xa4\xea");
    // Sixteen characters fill this field: with the NUL it takes r + 41 to r + 57, and the mail
    // starts at r + 58.
    set_field_text(p.password, "0123456789abcdef");
    put_text(bytes, r + 41, "0123456789abcdef");
    set_field_text(p.mail, "p20@example.org");
    put_text(bytes, r + 58, "p20@example.org");
    set_field_text(p.comment, "&nbsp");
    put_text(bytes, r + 107, "&nbsp");
    p.last_turn = INT32_MIN;
    put(bytes, r + 140, {0, 0, 0, 0x80});
    p.next_turn = INT32_MAX;
    put(bytes, r + 144, {0xFF, 0xFF, 0xFF, 0x7F});
    p.mines_left = 5;
    put(bytes, r + 148, {5, 0, 0, 0});
    p.mines_buried = 1;
    put(bytes, r + 152, {1, 0, 0, 0});
    p.reminder_sent = 0x7E000001;
    put(bytes, r + 156, {1, 0, 0, 0x7E});
    // -0x22000000 is 0xDE000000 as 32 bits, so only the last byte is set.
    p.wrong_passwords_until = -0x22000000;
    put(bytes, r + 160, {0, 0, 0, 0xDE});
  }
};

Image encoded() {
  uint8_t image[layout::FILE_SIZE];
  encode_game(image);
  return Image(image, image + layout::FILE_SIZE);
}

// Copies FILE_SIZE bytes whatever the vector's size, so the image must be at least that long.
void decode(const Image& bytes) {
  uint8_t image[layout::FILE_SIZE];
  std::memcpy(image, bytes.data(), layout::FILE_SIZE);
  decode_game(image);
}

TEST(Layout, EncodesEveryFieldAtItsOffsetLittleEndian) {
  Sample s;
  Image got = encoded();
  for (std::size_t i = 0; i < got.size(); ++i)
    ASSERT_EQ(got[i], s.bytes[i]) << "byte " << i;
}

TEST(Layout, DecodesHandWrittenBytesAndEncodesThemBackUnchanged) {
  Sample s;
  // Clears what the sample put into the globals, so the values checked below can only come from
  // the decode.
  reset_game_state();
  decode(s.bytes);
  EXPECT_EQ(field_text(game_header.hp), "http://example.org/");
  EXPECT_EQ(board_cell(2, 3), -3);
  EXPECT_EQ(game_header.turn_seconds, 600);
  EXPECT_EQ(game_header.last_update, -2);
  EXPECT_EQ(game_header.next_start, 0x12345678);
  EXPECT_EQ(game_header.state, STATE_WAITING);
  EXPECT_EQ(player_table[20].next_turn, INT32_MAX);
  EXPECT_EQ(player_table[20].reminder_sent, 0x7E000001);
  EXPECT_EQ(player_table[20].wrong_passwords_until, -0x22000000);
  EXPECT_EQ(field_text(player_table[20].mail), "p20@example.org");
  EXPECT_EQ(encoded(), s.bytes);  // reserved bytes included
}

TEST(Layout, TheTailOfAShorterTextWrittenOverALongerOneSurvives) {
  Sample s;
  // The name field then holds "long", NUL, "ame", NUL, "xyz": the text ends at the first NUL, but
  // the bytes after it must come back from the encoder too.
  std::memcpy(s.bytes.data() + 3624 + 8, "longname\0xyz", 12);
  s.bytes[3624 + 8 + 4] = 0;  // "long", NUL, then an old tail to keep
  reset_game_state();
  decode(s.bytes);
  EXPECT_EQ(field_text(player_table[20].name), "long");
  EXPECT_EQ(encoded(), s.bytes);
}

// One patch over an all-zero image, with the count that registered_players() must then report.
struct DamageCase {
  const char* what;
  std::size_t offset;
  std::vector<uint8_t> bytes;
  int32_t player_count;
};

TEST(Layout, DamagedCountsAreHeldToTheTable) {
  const DamageCase cases[] = {
      {"-5", 316, {0xFB, 0xFF, 0xFF, 0xFF}, 0},
      {"99", 316, {99, 0, 0, 0}, 20},
      {"INT32_MIN", 316, {0, 0, 0, 0x80}, 0},
      {"INT32_MAX", 316, {0xFF, 0xFF, 0xFF, 0x7F}, 20},
      {"21", 316, {21, 0, 0, 0}, 20},
      {"20", 316, {20, 0, 0, 0}, 20},
  };
  for (const DamageCase& c : cases) {
    Image img(3788, 0);
    std::memcpy(img.data() + c.offset, c.bytes.data(), c.bytes.size());
    decode(img);
    EXPECT_EQ(registered_players(), c.player_count) << c.what;
  }
}

TEST(Layout, TextFieldsWithoutNulEndInsideTheirField) {
  Image img(3788, 'x');  // no NUL anywhere, every integer 0x78787878
  decode(img);
  // Each length is the field's size less one: hp spans bytes 0 to 64, which leaves 64 characters.
  EXPECT_EQ(field_text(game_header.hp).size(), 64u);
  for (const PlayerRecord& r : player_table) {
    EXPECT_EQ(field_text(r.name).size(), 32u);
    EXPECT_EQ(field_text(r.password).size(), 16u);
    EXPECT_EQ(field_text(r.mail).size(), 48u);
    EXPECT_EQ(field_text(r.comment).size(), 32u);
    EXPECT_EQ(std::strlen(r.comment), 32u);  // C string use stays inside too
  }
  EXPECT_EQ(registered_players(), 20);
}

// Codes that play never writes stay as stored; the board rules treat them
// as cells of nobody that cannot be claimed, mined or counted.
TEST(Layout, EveryCellCodeReadsAsStored) {
  Image img(3788, 0);
  const int8_t cells[] = {-128, -21, -20, -1, 0, 1, 20, 21, 99, 100, 101, 102, 127};
  // One byte per cell, so sizeof is also the count; -128 is stored as 0x80 and must read back
  // negative.
  for (std::size_t i = 0; i < sizeof cells; ++i) img[65 + i] = static_cast<uint8_t>(cells[i]);
  decode(img);
  for (std::size_t i = 0; i < sizeof cells; ++i)
    EXPECT_EQ(game_header.map[i], cells[i]) << "stored " << int(cells[i]);
}

}  // namespace
