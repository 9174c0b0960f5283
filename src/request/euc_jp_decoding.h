#pragma once
// EUC-JP bytes as the code points that a browser shows for them.

#include <cstddef>
#include <cstdint>
#include <string_view>

struct DecodedCharacter {
  std::size_t length;   // bytes taken, at least 1 for a text that is not empty
  uint32_t code_point;  // U+FFFD for bytes that stand for nothing
};

// The character that `text` (not empty) begins with: ASCII, a half-width
// katakana after 0x8E, a JIS X 0212 character after 0x8F, or a JIS X 0208
// character, each as glibc's iconv reads it (EUC-JP-MS, the Windows mapping
// that browsers follow, then EUC-JP). A byte that starts nothing is taken
// alone.
DecodedCharacter decode_euc_jp(std::string_view text);
