#pragma once
// Which characters EUC-JP can hold, by code point.

#include <cstdint>

// True when the code point has a spelling in EUC-JP bytes: what glibc's
// EUC-JP converter (the JIS mapping) or its EUC-JP-MS converter (the Windows
// mapping that browsers follow: NEC row 13, the IBM extensions, A1C1 as
// U+FF5E) turns into bytes and back into the same code point. A browser
// sends such a character as its bytes, any other as a character reference.
bool euc_jp_holds(uint32_t code_point);
