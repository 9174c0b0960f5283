#pragma once
// Japanese input in ISO-2022-JP or Shift_JIS becomes EUC-JP, in place.
// No conversion lengthens a text.

constexpr int CODE_NONE = 0;
constexpr int CODE_EUC = 1;
constexpr int CODE_SJIS = 2;
constexpr int CODE_JIS = 4;

int detect_japanese_code(const char* text);
void to_euc(char* text);
void jis_to_euc(char* text);
void sjis_to_euc(char* text);
