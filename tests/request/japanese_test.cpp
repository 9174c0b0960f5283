// Japanese input to EUC-JP, checked against glibc's iconv over every
// character of JIS X 0208, plus the detection rules and the odd inputs.
//
// glibc's SHIFT_JIS holds all 6879 characters of JIS X 0208 and maps each to
// the same EUC-JP code as the arithmetic mapping; its other 1957 double-byte
// codes in rows 1-94 are unassigned cells, which iconv refuses. CP932 adds
// NEC and IBM extensions, which are not JIS X 0208 (iconv sends the IBM ones
// to JIS X 0212), so it is not used here.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "request/japanese.h"
#include "support/japanese_text.h"

namespace {

constexpr int JIS_X_0208_CHARACTERS = 6879;

// Runs an in-place converter on an exactly-sized heap copy, so that the
// sanitizer build sees any access beyond the terminator.
std::string convert(void (*conv)(char*), const std::string& in) {
  auto buf = std::make_unique<char[]>(in.size() + 1);
  std::memcpy(buf.get(), in.c_str(), in.size() + 1);
  conv(buf.get());
  return buf.get();
}

std::string hex(const std::string& s) {
  static const char* d = "0123456789ABCDEF";
  std::string h;
  for (unsigned char c : s) h += std::string{d[c >> 4], d[c & 15], ' '};
  return h;
}

// Every double-byte Shift_JIS code of rows 1 to 94: lead 0x81-0x9F and
// 0xE0-0xEF, trail 0x40-0x7E and 0x80-0xFC.
template <typename F>
void for_each_sjis_code(F f) {
  for (int lead = 0x81; lead <= 0xEF; ++lead) {
    if (lead >= 0xA0 && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail)
      if (trail != 0x7F) f(std::string{static_cast<char>(lead), static_cast<char>(trail)});
  }
}

TEST(Japanese, ShiftJisMatchesIconvForEveryJisX0208Character) {
  int compared = 0;
  std::string all;
  for_each_sjis_code([&](const std::string& code) {
    std::optional<std::string> expected = iconv_convert("SHIFT_JIS", "EUC-JP", code);
    if (!expected) return;
    ++compared;
    all += code;
    EXPECT_EQ(hex(convert(sjis_to_euc, code)), hex(*expected)) << "Shift_JIS " << hex(code);
  });
  EXPECT_EQ(compared, JIS_X_0208_CHARACTERS);
  // All of them in one text, between ASCII, as a form value carries them.
  std::string text = "a" + all + "z";
  EXPECT_EQ(detect_japanese_code(text.c_str()), CODE_SJIS);
  EXPECT_EQ(convert(to_euc, text), *iconv_convert("SHIFT_JIS", "EUC-JP", text));
}

TEST(Japanese, Iso2022JpMatchesIconvForEveryJisX0208Character) {
  int compared = 0;
  std::string all = "\x1b$B";
  for (int row = 1; row <= 94; ++row) {
    for (int cell = 1; cell <= 94; ++cell) {
      std::string pair{static_cast<char>(0x20 + row), static_cast<char>(0x20 + cell)};
      std::string code = "\x1b$B" + pair + "\x1b(B";
      std::optional<std::string> expected = iconv_convert("ISO-2022-JP", "EUC-JP", code);
      if (!expected) continue;
      ++compared;
      all += pair;
      EXPECT_EQ(hex(convert(jis_to_euc, code)), hex(*expected)) << "row " << row << " cell " << cell;
    }
  }
  EXPECT_EQ(compared, JIS_X_0208_CHARACTERS);
  std::string text = "ab" + all + "\x1b(Bcd";
  EXPECT_EQ(detect_japanese_code(text.c_str()), CODE_JIS);
  EXPECT_EQ(convert(to_euc, text), *iconv_convert("ISO-2022-JP", "EUC-JP", text));
}

TEST(Japanese, DetectionStopsAtTheFirstDecisiveByte) {
  const struct {
    const char* text;
    int code;
  } cases[] = {
      {"", CODE_NONE},
      {"plain ascii ~\x7f", CODE_NONE},
      {"\x1b", CODE_NONE},
      {"a\x1b", CODE_NONE},
      {"\x1b(B\x1b", CODE_NONE},
      {"x\x1b$", CODE_JIS},
      {"\x1b$\x82", CODE_JIS},
      {"\x82\x1b$", CODE_SJIS},
      {"\x81", CODE_SJIS},
      {"ab\x9f\xfc", CODE_SJIS},
      {"\xa1", CODE_EUC},
      {"\xdf\x40", CODE_EUC},
      {"\xa4\xa2", CODE_EUC},
      {"\x80", CODE_SJIS},       // the end counts as a low next byte
      {"\xa0\x41", CODE_SJIS},
      {"\xe0\xa0", CODE_SJIS},
      {"\xe0\xa1", CODE_EUC},    // 0xA1 is examined next
      {"\xff\xe0\x41", CODE_SJIS},
      {"\xf0\xf0\xf0\xb0", CODE_EUC},
      {"\xfe\xfe", CODE_SJIS},
      {"\xe0\xe0\x1b$", CODE_SJIS},  // the second E0 is followed by ESC, a low byte
      // 0x8E before 0xA1-0xDF is EUC-JP's half-width katakana and decides
      // nothing; a text of nothing else is EUC-JP.
      {"\x8e\xc3\x8e\xbd\x8e\xc4", CODE_EUC},  // ﾃｽﾄ
      {"a\x8e\xa1z", CODE_EUC},
      {"\x8e\xdf", CODE_EUC},
      {"\x8e\xb1\x82\xa0", CODE_SJIS},  // the Shift_JIS lead byte after the pair decides
      {"\x8e\xb1\xa4\xa2", CODE_EUC},
      {"\x8e\xb1\x1b$B", CODE_JIS},
      {"\x8e\xb1\xe0\xa0", CODE_SJIS},
      {"\x8e\xb1\xf0\xf0", CODE_SJIS},  // the second F0 is followed by the end
      {"\x8e\xb1\x8e", CODE_SJIS},       // a lone 0x8E is still Shift_JIS...
      {"\x8e", CODE_SJIS},
      {"\x8e\x40", CODE_SJIS},            // ...and so is one before any other byte
      {"\x8e\xa0", CODE_SJIS},
      {"\x8e\xe0", CODE_SJIS},
      {"\x8e\x8e\xb1", CODE_SJIS},
      {"\x8d\xb1", CODE_SJIS},            // the lead bytes around 0x8E are unchanged
      {"\x8f\xa1\xa1", CODE_SJIS},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detect_japanese_code(c.text), c.code) << hex(c.text);
  }
}

// EUC-JP's 63 half-width katakana, 0x8E and 0xA1 to 0xDF, are the pages'
// own encoding and pass unchanged, alone, between ASCII and before EUC-JP
// kanji; iconv reads the result as U+FF61 to U+FF9F.
TEST(Japanese, EucJpHalfWidthKatakanaPassUnchanged) {
  std::string all;
  for (int kana = 0xA1; kana <= 0xDF; ++kana) {
    const std::string code{'\x8e', static_cast<char>(kana)};
    all += code;
    EXPECT_EQ(hex(convert(to_euc, code)), hex(code));
    const std::string utf8{'\xef', static_cast<char>(kana < 0xC0 ? 0xBD : 0xBE),
                           static_cast<char>(kana < 0xC0 ? kana : kana - 0x40)};
    EXPECT_EQ(iconv_convert("EUC-JP", "UTF-8", convert(to_euc, code)), utf8) << hex(code);
  }
  for (const std::string& text : {all, "a " + all + " z", all + "\xb4\xc1"}) {
    EXPECT_EQ(detect_japanese_code(text.c_str()), CODE_EUC) << hex(text);
    EXPECT_EQ(convert(to_euc, text), text);
  }
}

TEST(Japanese, ToEucConvertsOnlyWhatItDetects) {
  EXPECT_EQ(convert(to_euc, "\xa4\xa2\x82\xa0"), "\xa4\xa2\x82\xa0");  // EUC-JP first: unchanged
  EXPECT_EQ(convert(to_euc, "abc"), "abc");
  EXPECT_EQ(convert(to_euc, "\x82\xa0"), "\xa4\xa2");
  EXPECT_EQ(convert(to_euc, "\x1b$B\x24\x22\x1b(B"), "\xa4\xa2");
}

TEST(Japanese, JisEscapesAndOddEndings) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"\x1b", "\x1b"},                                  // a lone ESC is an ordinary byte
      {"a\x1b$", "a\x1b$"},
      {"\x1b$Z", "\x1b$Z"},
      {"\x1b(", "\x1b("},
      {"\x1b$B", ""},
      {"\x1b$B\x24", "\x24"},                            // a lone last byte stays as it is
      {"\x1b$B\x24\x22\x30", "\xa4\xa2\x30"},
      {"\x1b$B\x24\x22", "\xa4\xa2"},                    // no return to ASCII
      {"\x1b$@\x30\x21\x1b(J", "\xb0\xa1"},
      {"\x1b$B\x30\x21\x0e" "ab", "\xb0\xa1" "ab"},     // SO ends double-byte mode
      {"a\x0e" "b\x0f" "c", "abc"},
      {"\x1b(I\x31\x32", "\x31\x32"},                    // half-width katakana stay single
      {"\x1b$B\x1b\x41", "\x9b\xc1"},                    // ESC as a first byte is paired
      {"\x1b$B\x24\x1b(B", "\xa4\x9b\xa8\xc2"},        // the pair swallows the ESC
  };
  for (const auto& c : cases) EXPECT_EQ(hex(convert(jis_to_euc, c.in)), hex(c.out)) << hex(c.in);
}

TEST(Japanese, ShiftJisOddEndings) {
  EXPECT_EQ(hex(convert(sjis_to_euc, "\x82\xa0\x82")), hex("\xa4\xa2\x82"));  // lead byte at the end
  EXPECT_EQ(hex(convert(sjis_to_euc, "a\x82\xa0" "b")), hex("a\xa4\xa2" "b"));
  EXPECT_EQ(hex(convert(sjis_to_euc, "\xb1\xb2")), hex("\x82\xb4"));  // half-width kana taken as a pair
  EXPECT_EQ(hex(convert(sjis_to_euc, "\x82" "a")), hex("\xa3\xc2"));  // the trail may be ASCII
}

TEST(Japanese, EveryTwoByteTextStaysInsideItsBuffer) {
  for (int a = 1; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      std::string text{static_cast<char>(a)};
      if (b != 0) text += static_cast<char>(b);
      EXPECT_LE(convert(jis_to_euc, text).size(), text.size());
      EXPECT_LE(convert(sjis_to_euc, text).size(), text.size());
      EXPECT_LE(convert(to_euc, "\x1b$B" + text).size(), text.size() + 3);
      (void)detect_japanese_code(text.c_str());
    }
  }
}

}  // namespace
