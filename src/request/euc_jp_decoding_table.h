#pragma once
// The generated table behind request/euc_jp_decoding.h
// (scripts/generate-character-tables.sh writes euc_jp_decoding_table.cpp).

#include <cstdint>

namespace euc_jp_decoding_table {

// Rows of 94 code points for the lead bytes 0xA1-0xFE: ROW_AT[lead - 0xA1]
// is the row's place in CELLS, -1 for a row that holds nothing; a cell of 0
// stands for nothing. DOUBLE for two bytes, TRIPLE for 0x8F and two more.
extern const int16_t DOUBLE_ROW_AT[94];
extern const uint16_t DOUBLE_CELLS[];
extern const int16_t TRIPLE_ROW_AT[94];
extern const uint16_t TRIPLE_CELLS[];

}  // namespace euc_jp_decoding_table
