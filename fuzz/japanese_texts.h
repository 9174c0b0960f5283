#pragma once
// Well-formed Japanese texts grown from arbitrary fuzz bytes, each with the
// EUC-JP it stands for, worked out here by the textbook JIS row and cell
// arithmetic rather than by the converters' own formulas. They give the
// converters an oracle: random bytes alone say only that nothing crashed.

#include <cstdint>
#include <string>
#include <string_view>

struct EncodedText {
  std::string text;  // in the encoding under test
  std::string euc;   // the same characters in EUC-JP
};

namespace japanese_texts {

inline uint8_t at(std::string_view bytes, size_t i) {
  return i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : 0;
}

// A printable ASCII byte that no converter treats specially.
inline char ascii(uint8_t b) { return static_cast<char>(0x20 + b % 0x5F); }

// A JIS X 0208 row or cell, 0x21 to 0x7E, in 7-bit form.
inline uint8_t jis_byte(uint8_t b) { return static_cast<uint8_t>(0x21 + b % 94); }

inline void append_euc_pair(std::string& euc, uint8_t row, uint8_t cell) {
  euc += static_cast<char>(row | 0x80);
  euc += static_cast<char>(cell | 0x80);
}

// The Shift_JIS code of a JIS X 0208 row and cell.
inline void append_sjis_pair(std::string& text, uint8_t row, uint8_t cell) {
  uint8_t lead = static_cast<uint8_t>((row + 1) / 2 + (row <= 0x5E ? 0x70 : 0xB0));
  uint8_t trail = (row & 1) ? static_cast<uint8_t>(cell + (cell <= 0x5F ? 0x1F : 0x20))
                            : static_cast<uint8_t>(cell + 0x7E);
  text += static_cast<char>(lead);
  text += static_cast<char>(trail);
}

}  // namespace japanese_texts

// Each byte below 0x80 is an ASCII character; any other byte and the next
// one are a JIS X 0208 character. So every text holds characters of both.
template <typename AppendPair>
EncodedText grow_text(std::string_view bytes, AppendPair append_pair) {
  using namespace japanese_texts;
  EncodedText t;
  for (size_t i = 0; i < bytes.size(); ++i) {
    uint8_t b = at(bytes, i);
    if (b < 0x80) {
      t.text += ascii(b);
      t.euc += ascii(b);
      continue;
    }
    uint8_t row = jis_byte(b), cell = jis_byte(at(bytes, ++i));
    append_pair(t.text, row, cell);
    append_euc_pair(t.euc, row, cell);
  }
  return t;
}

inline EncodedText make_sjis(std::string_view bytes) {
  return grow_text(bytes, japanese_texts::append_sjis_pair);
}

inline EncodedText make_euc(std::string_view bytes) {
  return grow_text(bytes, japanese_texts::append_euc_pair);
}

// ISO-2022-JP: each run of JIS X 0208 characters opens with ESC $ B or
// ESC $ @ and closes with ESC ( B, ESC ( J or SI, chosen by the bytes.
inline EncodedText make_jis(std::string_view bytes) {
  using namespace japanese_texts;
  static constexpr std::string_view OPEN[] = {"\x1b$B", "\x1b$@"};
  static constexpr std::string_view CLOSE[] = {"\x1b(B", "\x1b(J", "\x0f"};
  EncodedText t;
  bool two_byte = false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    uint8_t b = at(bytes, i);
    if (b < 0x80) {
      if (two_byte) t.text += CLOSE[b % 3];
      two_byte = false;
      t.text += ascii(b);
      t.euc += ascii(b);
      continue;
    }
    if (!two_byte) t.text += OPEN[b & 1];
    two_byte = true;
    uint8_t row = jis_byte(b), cell = jis_byte(at(bytes, ++i));
    t.text += static_cast<char>(row);
    t.text += static_cast<char>(cell);
    append_euc_pair(t.euc, row, cell);
  }
  if (two_byte) t.text += CLOSE[0];
  return t;
}
