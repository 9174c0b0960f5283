// The reminder mail's EUC-JP to ISO-2022-JP conversion, checked against
// glibc's iconv as an independent converter.


#include <cerrno>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "account/mail_jis.h"
#include "support/japanese_text.h"

namespace {

std::string euc(unsigned row, unsigned cell) {
  return {static_cast<char>(row | 0x80), static_cast<char>(cell | 0x80)};
}

TEST(EucToJis, AgreesWithIconvOnEveryJisX0208Character) {
  int defined = 0;
  for (unsigned row = 0x21; row <= 0x7E; ++row) {
    for (unsigned cell = 0x21; cell <= 0x7E; ++cell) {
      auto expected = iconv_convert("EUC-JP", "ISO-2022-JP", euc(row, cell));
      if (!expected) continue;  // not a JIS X 0208 character
      ++defined;
      ASSERT_EQ(euc_to_jis(euc(row, cell)), *expected) << std::hex << row << cell;
    }
  }
  EXPECT_EQ(defined, 6879);  // the characters of JIS X 0208:1990
}

TEST(EucToJis, AgreesWithIconvOnMixedText) {
  // Mode changes between ASCII runs and runs of kanji and kana.
  const std::string text =
      "Game\xA5\xB2\xA1\xBC\xA5\xE0 no.1 \xA4\xCE\xB4\xC9\xCD\xFD\xBF\xCD"
      "\xA4\xCF 2001/05/12 \xA4\xC7\xA4\xB9\xA1\xA3\n\nhttp://example.jp/";
  auto expected = iconv_convert("EUC-JP", "ISO-2022-JP", text);
  ASSERT_TRUE(expected);
  EXPECT_EQ(euc_to_jis(text), *expected);
}

// Half-width katakana 0xA1..0xDF and the full-width characters of the same
// reading, one for one.
constexpr const char* FULL_WIDTH_READINGS[63] = {
    "。", "「", "」", "、", "・", "ヲ", "ァ", "ィ", "ゥ", "ェ", "ォ", "ャ", "ュ", "ョ", "ッ", "ー",
    "ア", "イ", "ウ", "エ", "オ", "カ", "キ", "ク", "ケ", "コ", "サ", "シ", "ス", "セ", "ソ", "タ",
    "チ", "ツ", "テ", "ト", "ナ", "ニ", "ヌ", "ネ", "ノ", "ハ", "ヒ", "フ", "ヘ", "ホ", "マ", "ミ",
    "ム", "メ", "モ", "ヤ", "ユ", "ヨ", "ラ", "リ", "ル", "レ", "ロ", "ワ", "ン", "゛", "゜"};

TEST(EucToJis, HalfwidthKatakanaBecomeTheirFullWidthReadings) {
  for (int i = 0; i < 63; ++i) {
    auto expected = iconv_convert("UTF-8", "ISO-2022-JP", FULL_WIDTH_READINGS[i]);
    ASSERT_TRUE(expected);
    const char code = static_cast<char>(0xA1 + i);
    EXPECT_EQ(euc_to_jis(std::string("\x8E") + code), *expected) << "code " << std::hex << 0xA1 + i;
    // The 7-bit form of the same code names the same character.
    const char seven_bit = static_cast<char>(0x21 + i);
    EXPECT_EQ(euc_to_jis(std::string("\x8E") + seven_bit), *expected) << "code " << 0x21 + i;
  }
}

TEST(EucToJis, HalfwidthKanaTableHoldsTheListedCodes) {
  // Spot checks of the table itself at the ends of its rows.
  struct Row { int code; unsigned jis; };
  const Row rows[] = {{0xA1, 0x2123}, {0xA6, 0x2572}, {0xB0, 0x213C}, {0xB1, 0x2522},
                      {0xC1, 0x2541}, {0xC2, 0x2544}, {0xDD, 0x2573}, {0xDE, 0x212B},
                      {0xDF, 0x212C}};
  for (const Row& r : rows) {
    const uint8_t* entry = halfwidth_kana_table[r.code - 0xA1];
    EXPECT_EQ(entry[0] << 8 | entry[1], static_cast<int>(r.jis)) << std::hex << r.code;
  }
}

struct EdgeCase {
  const char* what;
  std::string in;
  std::string out;
};

TEST(EucToJis, EdgeCases) {
  const EdgeCase cases[] = {
      {"pure ASCII unchanged", "pass word!\n", "pass word!\n"},
      {"empty text", "", ""},
      {"hiragana A", "\xA4\xA2", "\x1B$B\x24\x22\x1B(B"},
      {"half-width A", "\x8E\xB1", "\x1B$B\x25\x22\x1B(B"},
      {"KA and the voiced mark stay two characters", "\x8E\xB6\x8E\xDE",
       "\x1B$B\x25\x2B\x21\x2B\x1B(B"},
      {"lone first byte at the end", std::string("ab\xA4"), "ab\x1B$B\x1B(B"},
      {"lone 0x8E at the end", std::string("\xA4\xA2\x8E"), "\x1B$B\x24\x22\x1B(B"},
      {"0x8F is an ordinary first byte", "\x8F\xB0", "\x1B$B\x0F\x30\x1B(B"},
      {"0x8E before a byte that names no katakana", "\xA4\xA2\x8E\xE0\xA4\xA2",
       "\x1B$B\x24\x22\x1B(B?\x1B$B\x24\x22\x1B(B"},
      {"the text ends at its NUL", std::string("ab\0\xA4\xA2", 5), "ab"},
      {"ASCII between kanji", "\xA4\xA2" "a" "\xA4\xA2",
       "\x1B$B\x24\x22\x1B(Ba\x1B$B\x24\x22\x1B(B"},
  };
  for (const EdgeCase& c : cases) EXPECT_EQ(euc_to_jis(c.in), c.out) << c.what;
}

TEST(EucToJis, OutputIsSevenBitAndWithinItsBound) {
  // The longest expansion: ASCII and two-byte characters in alternation.
  std::string in;
  for (int i = 0; i < 100; ++i) in += "a\xB0\xA1";
  in += "\xFE";  // and every other high byte value as a lone first byte
  std::string out = euc_to_jis(in);
  EXPECT_LE(out.size(), in.size() * 3 + 4);
  for (int b = 0x80; b <= 0xFF; ++b) {
    std::string any = euc_to_jis(std::string(1, static_cast<char>(b)) + "\xFF" + "x");
    for (char c : any) EXPECT_EQ(static_cast<unsigned char>(c) & 0x80, 0) << b;
  }
  for (char c : out) EXPECT_EQ(static_cast<unsigned char>(c) & 0x80, 0);
}

}  // namespace
