#pragma once
// EUC-JP to ISO-2022-JP for the reminder mail.

#include <cstdint>
#include <string>
#include <string_view>

// The JIS X 0208 character (7-bit row and cell) of each half-width katakana
// 0xA1..0xDF of JIS X 0201, in code order.
extern const uint8_t halfwidth_kana_table[63][2];

// Converts the text up to its first NUL. Every output byte is 7-bit; the
// output ends in the ASCII mode and is at most 3 * size + 3 bytes.
std::string euc_to_jis(std::string_view in);
