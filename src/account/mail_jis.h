#pragma once
// EUC-JP to ISO-2022-JP for the reminder mail.

#include <cstdint>
#include <string>
#include <string_view>

extern const uint8_t halfwidth_kana_table[63][2];

std::string euc_to_jis(std::string_view in);
