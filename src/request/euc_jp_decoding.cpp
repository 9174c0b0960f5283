/*
 * Decodes the one character at the front of a byte string, chosen by its lead byte and, for the
 * longer forms, looked up in tables. Bytes that decode to nothing give U+FFFD with length 1, so a
 * caller that advances by the length resumes at the very next byte.
 */
#include "request/euc_jp_decoding.h"

#include "request/euc_jp_decoding_table.h"

namespace {

using namespace euc_jp_decoding_table;

constexpr uint32_t REPLACEMENT = 0xFFFD;
constexpr int ROW_SIZE = 94;

bool in_row_range(unsigned char b) { return b >= 0xA1 && b <= 0xFE; }

// The cell of the two bytes lead, trail (both 0xA1-0xFE); 0 for nothing.
uint32_t cell(const int16_t* row_at, const uint16_t* cells, unsigned char lead, unsigned char trail) {
  const int row = row_at[lead - 0xA1];
  return row < 0 ? 0 : cells[row * ROW_SIZE + (trail - 0xA1)];
}

// A byte past the end reads as 0, which no trail range accepts, so a cut-off character becomes the
// replacement.
unsigned char byte_at(std::string_view text, std::size_t i) {
  return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
}

}  // namespace

DecodedCharacter decode_euc_jp(std::string_view text) {
  const unsigned char b0 = byte_at(text, 0), b1 = byte_at(text, 1);
  if (b0 < 0x80) return {1, b0};
  if (b0 == 0x8E && b1 >= 0xA1 && b1 <= 0xDF) return {2, 0xFF61 + (b1 - 0xA1u)};
  if (b0 == 0x8F && in_row_range(b1) && in_row_range(byte_at(text, 2))) {
    if (const uint32_t cp = cell(TRIPLE_ROW_AT, TRIPLE_CELLS, b1, byte_at(text, 2))) return {3, cp};
  } else if (in_row_range(b0) && in_row_range(b1)) {
    if (const uint32_t cp = cell(DOUBLE_ROW_AT, DOUBLE_CELLS, b0, b1)) return {2, cp};
  }
  return {1, REPLACEMENT};
}
