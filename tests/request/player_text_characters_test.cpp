// The character knowledge behind the checks on player texts: which code
// points EUC-JP holds (against glibc's iconv, over every code point), which
// are format characters, and how a browser reads a character reference.

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>
#include <vector>

#include "request/character_reference.h"
#include "request/euc_jp_repertoire.h"
#include "request/format_character.h"

namespace {

// One direction of a converter, opened once for the many code points.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // The converted bytes, or empty when iconv refuses the input.
  std::string operator()(std::string in) const {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char out[16];
    char* src = in.data();
    char* dst = out;
    std::size_t src_left = in.size(), dst_left = sizeof out;
    if (iconv(cd_, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1) || src_left != 0)
      return {};
    return std::string(out, sizeof out - dst_left);
  }

 private:
  iconv_t cd_;
};

std::string utf32le(uint32_t cp) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>(cp >> (8 * i));
  return s;
}

// Bytes that convert back to the same code point; a converter that drops a
// character (the language tags) gives no bytes and so holds nothing.
bool round_trips(const Converter& to, const Converter& back, uint32_t cp) {
  const std::string bytes = to(utf32le(cp));
  return !bytes.empty() && back(bytes) == utf32le(cp);
}

TEST(EucJpRepertoire, IsWhatIconvCarriesBothWaysForEveryCodePoint) {
  const Converter jis_to("EUC-JP", "UTF-32LE"), jis_back("UTF-32LE", "EUC-JP");
  const Converter ms_to("EUC-JP-MS", "UTF-32LE"), ms_back("UTF-32LE", "EUC-JP-MS");
  ASSERT_TRUE(jis_to.ok() && jis_back.ok() && ms_to.ok() && ms_back.ok());
  std::vector<uint32_t> wrong;
  int held = 0;
  for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const bool expected = round_trips(jis_to, jis_back, cp) || round_trips(ms_to, ms_back, cp);
    held += expected;
    if (euc_jp_holds(cp) != expected && wrong.size() < 20) wrong.push_back(cp);
  }
  EXPECT_TRUE(wrong.empty()) << "first wrong code point U+" << std::hex << wrong.front();
  EXPECT_GT(held, 15000);  // JIS X 0208 and 0212, the kana, ASCII and the Windows additions
}

TEST(EucJpRepertoire, HoldsTheJapaneseScriptsAndNoFormatCharacter) {
  const struct {
    uint32_t cp;
    bool held;
  } cases[] = {
      {'A', true},     {0x0000, true},  {0x3042, true},   // あ
      {0xFF71, true},                                      // half-width ｱ
      {0x4E9C, true},                                      // 亜 (JIS X 0208)
      {0x4E02, true},                                      // 丂 (JIS X 0212)
      {0x2460, true},                                      // ① (NEC row 13)
      {0xFF5E, true},  {0x301C, true},                     // ～ and 〜, both mappings
      {0x1F600, false}, {0x00A0, false}, {0x20AC, false},  // 😀, no-break space, €
      {0x202E, false}, {0xE0041, false}, {0xFFFD, false},
  };
  for (const auto& c : cases) EXPECT_EQ(euc_jp_holds(c.cp), c.held) << std::hex << c.cp;
  // So a format character can arrive only as a character reference.
  for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    ASSERT_FALSE(euc_jp_holds(cp) && is_format_character(cp)) << std::hex << cp;
  }
}

TEST(FormatCharacter, BidirectionalControlsAndInvisibleMarks) {
  const struct {
    uint32_t first, last;
    bool format;
  } cases[] = {
      {0x202A, 0x202E, true},  // embeddings and overrides
      {0x2066, 0x2069, true},  // isolates
      {0x200B, 0x200F, true},  // zero-width space, joiners, marks
      {0x2060, 0x2064, true},  {0xFEFF, 0xFEFF, true},   {0x061C, 0x061C, true},
      {0x00AD, 0x00AD, true},  {0xE0001, 0xE0001, true}, {0xE0020, 0xE007F, true},
      {0x2065, 0x2065, false},  // unassigned
      {0x2028, 0x2029, false},  // line and paragraph separators
      {0x00A0, 0x00A0, false}, {0x3000, 0x3000, false}, {0x1F600, 0x1F600, false},
      {0x200A, 0x200A, false}, {0x2010, 0x2010, false}, {0x202F, 0x202F, false},
  };
  for (const auto& c : cases)
    for (uint32_t cp = c.first; cp <= c.last; ++cp)
      EXPECT_EQ(is_format_character(cp), c.format) << std::hex << cp;
}

std::vector<uint32_t> references(std::string_view text) {
  std::vector<uint32_t> found;
  any_character_reference(text, [&found](uint32_t cp) {
    found.push_back(cp);
    return false;
  });
  return found;
}

TEST(CharacterReference, ReadAsABrowserReadsThem) {
  const struct {
    std::string text;
    std::vector<uint32_t> shown;
  } cases[] = {
      {"&#65;lice", {'A'}},
      {"&#65lice", {'A'}},  // the ';' is optional
      {"&#x41;&#X41;&#x0041", {'A', 'A', 'A'}},
      {"&#0000065;", {'A'}},
      {"a&#8238;b&#x202e;", {0x202E, 0x202E}},
      {"&#128512;", {0x1F600}},
      {"&#0;&#xD800;&#x110000;&#99999999999999999999;", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
      {"&#128;&#x96;&#x81;&#159;", {0x20AC, 0x2013, 0x81, 0x178}},  // windows-1252
      {"&#;&#x;&#xg;&# 65;&65;#65;", {}},
      {"&amp;#65; &nbsp &lt;", {}},
      {"&&#65;&", {'A'}},
      {"&#", {}},
      {"&#x", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(references(c.text), c.shown) << c.text;
}

TEST(CharacterReference, StopsAtTheFirstThatIsFound) {
  int seen = 0;
  EXPECT_TRUE(any_character_reference("&#1;&#2;&#3;", [&seen](uint32_t cp) {
    ++seen;
    return cp == 2;
  }));
  EXPECT_EQ(seen, 2);
}

}  // namespace
