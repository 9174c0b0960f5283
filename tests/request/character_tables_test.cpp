// The generated character tables against their sources, over every code
// point and every EUC-JP byte sequence: skeletons and spaces against ICU,
// EUC-JP decoding against glibc's iconv; and named references read as a
// browser reads them.

#include <gtest/gtest.h>
#include <iconv.h>
#include <unicode/uchar.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "request/euc_jp_decoding.h"
#include "io/named_reference.h"
#include "request/shown_characters.h"
#include "request/skeleton.h"
#include "support/icu_skeleton.h"

namespace {

bool surrogate(uint32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

TEST(CharacterTables, EachCodePointHasIcusSkeletonAndSpaceProperty) {
  const IcuSkeletons icu;
  ASSERT_TRUE(icu.ok());
  int wrong = 0;
  // Stops after 20 mismatches, so that a broadly wrong table does not flood the output. Surrogates
  // are skipped because a UTF-32 text holding one is ill-formed.
  for (uint32_t cp = 0; cp <= 0x10FFFF && wrong < 20; ++cp) {
    if (surrogate(cp)) continue;
    std::u32string ours;
    append_skeleton(cp, ours);
    const std::u32string theirs = icu.skeleton(std::u32string(1, static_cast<char32_t>(cp)));
    const bool space = u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_WHITE_SPACE);
    if (ours != theirs || is_space_character(cp) != space) {
      ADD_FAILURE() << std::hex << "U+" << cp;
      ++wrong;
    }
  }
}

// A whole text's skeleton is its code points' skeletons in turn.
TEST(CharacterTables, TextsReadAlikeAsIcuReadsThem) {
  const IcuSkeletons icu;
  ASSERT_TRUE(icu.ok());
  // Mixes ASCII, full-width and Cyrillic lookalikes, Hangul, an e with a separate accent beside
  // the precomposed letter, Roman numerals and invisible characters.
  for (const std::u32string text : {U"p01", U"\uFF50\uFF10\uFF11", U"\u0440\u043E\u0441", U"Administrator",
                                    U"\uD55C\uAE00", U"e\u0301\u00E9", U"\u2163\u2167", U"\u3164p\uFE0F"}) {
    std::u32string ours;
    for (char32_t c : text) append_skeleton(c, ours);
    EXPECT_EQ(ours, icu.skeleton(text));
  }
}

// Converts one byte sequence at a time to UTF-32LE, which has no byte order mark. It owns the
// descriptor, so copying is deleted: two copies would close it twice. Check ok() before calling
// it.
class Decoder {
 public:
  explicit Decoder(const char* from) : cd_(iconv_open("UTF-32LE", from)) {}
  ~Decoder() { iconv_close(cd_); }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // The one code point of `bytes`, or 0 when iconv refuses them.
  uint32_t operator()(std::string bytes) const {
    // Resets the conversion state, so that a refused sequence cannot affect the next one.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // Room for two code points: a sequence that decodes to two leaves 0 bytes free instead of 4
    // and counts as refused, rather than passing as one.
    unsigned char out[8];
    char* src = bytes.data();
    char* dst = reinterpret_cast<char*>(out);
    std::size_t src_left = bytes.size(), dst_left = sizeof out;
    if (iconv(cd_, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1) || src_left != 0 ||
        dst_left != 4)
      return 0;
    // The lowest byte comes first: U+3042 arrives as 42 30 00 00, and 0x42 | 0x30 << 8 gives
    // 0x3042.
    return static_cast<uint32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
  }

 private:
  iconv_t cd_;
};

TEST(CharacterTables, EucJpDecodesAsIconvReadsEachSequence) {
  const Decoder ms("EUC-JP-MS"), jis("EUC-JP");
  ASSERT_TRUE(ms.ok() && jis.ok());
  const auto expect = [&](const std::string& bytes) {
    uint32_t cp = ms(bytes);
    // EUC-JP-MS decides first; plain EUC-JP is asked only about what that refuses.
    if (cp == 0) cp = jis(bytes);
    const DecodedCharacter d = decode_euc_jp(bytes);
    if (cp != 0) {
      EXPECT_EQ(d.length, bytes.size()) << std::hex << static_cast<unsigned>(static_cast<unsigned char>(bytes[1]));
      EXPECT_EQ(d.code_point, cp);
    } else {
      // Refused bytes must use up just one byte, so that reading can resume at the next.
      EXPECT_EQ(d.length, 1u);
      EXPECT_EQ(d.code_point, 0xFFFDu);
    }
  };
  // Starts at 1, because a null byte would decode to 0, which stands for a refusal here.
  for (int b = 1; b < 0x80; ++b) expect(std::string(1, static_cast<char>(b)));
  for (int lead = 0x80; lead <= 0xFF; ++lead)
    for (int trail = 0xA1; trail <= 0xFE; ++trail) {
      if (lead == 0x8F) continue;
      expect(std::string{static_cast<char>(lead), static_cast<char>(trail)});
    }
  for (int lead = 0xA1; lead <= 0xFE; ++lead)
    for (int trail = 0xA1; trail <= 0xFE; ++trail)
      expect(std::string{'\x8F', static_cast<char>(lead), static_cast<char>(trail)});
  // A sequence cut short starts nothing.
  EXPECT_EQ(decode_euc_jp("\xA4").code_point, 0xFFFDu);
  EXPECT_EQ(decode_euc_jp("\x8F\xB0").length, 1u);
}

// The length counts the & and a ';' that was read. In &notit; only &not is a reference, so the
// length is 4, while &zwj without its ';' is none and gives 0.
TEST(CharacterTables, NamedReferencesReadAsABrowserReadsThem) {
  const struct {
    const char* text;
    std::size_t length;
    uint32_t first, second;
  } cases[] = {
      {"&amp;", 5, 0x26, 0},          {"&amp", 4, 0x26, 0},      {"&ampx", 4, 0x26, 0},
      {"&zwj;", 5, 0x200D, 0},        {"&zwj", 0, 0, 0},         {"&notit;", 4, 0xAC, 0},
      {"&notin;", 7, 0x2209, 0},      {"&shy1", 4, 0xAD, 0},     {"&ZeroWidthSpace;", 16, 0x200B, 0},
      {"&zerowidthspace;", 0, 0, 0},  {"&InvisibleTimes;", 16, 0x2062, 0},
      {"&af;", 4, 0x2061, 0},         {"&NotEqualTilde;", 15, 0x2242, 0x0338},
      {"&pfr;", 5, 0x1D52D, 0},       {"&;", 0, 0, 0},           {"&", 0, 0, 0},
      {"&#65;", 0, 0, 0},             {"amp;", 0, 0, 0},
      {"&CounterClockwiseContourIntegral;", 33, 0x2233, 0},
  };
  for (const auto& c : cases) {
    const NamedReference r = scan_named_reference(c.text);
    EXPECT_EQ(r.length, c.length) << c.text;
    if (c.length == 0) continue;
    EXPECT_EQ(r.count, c.second != 0 ? 2 : 1) << c.text;
    EXPECT_EQ(r.code_points[0], c.first) << c.text;
    EXPECT_EQ(r.code_points[1], c.second) << c.text;
  }
}

// "&" name "!", built in steps (GCC 12 misreads a chain of + here).
std::string referenced(std::string_view name) {
  std::string text = "&";
  text += name;
  text += '!';
  return text;
}

// Python's list of the names a browser reads, each with its code points in hex.
std::map<std::string, std::vector<uint32_t>> python_named_references() {
  // Each output line is a name and its code points, such as NotEqualTilde; 2242 338. If popen
  // fails or Python prints nothing, the list stays empty, and the caller's size check fails
  // instead of looping over nothing.
  std::map<std::string, std::vector<uint32_t>> list;
  FILE* p = popen("python3 -c 'import html.entities\n"
                  "for k, v in html.entities.html5.items(): print(k, *(\"%X\" % ord(c) for c in v))'",
                  "r");
  if (!p) return list;
  char line[256];
  while (std::fgets(line, sizeof line, p)) {
    std::istringstream in(line);
    std::string name, hex;
    in >> name;
    while (in >> hex) list[name].push_back(static_cast<uint32_t>(std::stoul(hex, nullptr, 16)));
  }
  pclose(p);
  return list;
}

TEST(CharacterTables, EveryNamedReferenceIsReadAsPythonsListHasIt) {
  const auto list = python_named_references();
  ASSERT_GT(list.size(), 2000u);
  for (const auto& [name, code_points] : list) {
    const bool closed = name.back() == ';';
    // A bare name is read before any character that ends no name.
    const NamedReference r = scan_named_reference(referenced(name));
    // One more than the name for the &; the '!' must stay unread. The name amp; gives length 5.
    ASSERT_EQ(r.length, name.size() + 1) << name;
    // Must end the test on a mismatch, since the loop below indexes code_points up to r.count.
    ASSERT_EQ(r.count, static_cast<int>(code_points.size())) << name;
    for (int i = 0; i < r.count; ++i) EXPECT_EQ(r.code_points[i], code_points[static_cast<std::size_t>(i)]) << name;
    // Leaves out names also listed bare. A shorter name may still match: notin; becomes &notin!,
    // which reads as &not with length 4, below the 6 of the whole bare name.
    if (closed && !list.contains(name.substr(0, name.size() - 1))) {
      // Without its ';' the name is not read whole.
      EXPECT_LT(scan_named_reference(referenced(name.substr(0, name.size() - 1))).length, name.size()) << name;
    }
  }
}

TEST(CharacterTables, AStoredTextShowsItsBytesAndBothKindsOfReference) {
  std::u32string shown;
  std::string referenced;
  any_shown_character("a\xA4\xA2&#x41;&lt;&nbsp\x8E\xB1&#128512&bogus;\xFF&NotEqualTilde;", [&](uint32_t cp, bool ref) {
    shown += static_cast<char32_t>(cp);
    referenced += ref ? 'r' : '-';
    return false;
  });
  // The number without its ';' still reads as U+1F600, the unknown name stays seven plain
  // characters, and the lone 0xFF shows as U+FFFD.
  EXPECT_EQ(shown, U"a\u3042A<\u00A0\uFF71\U0001F600&bogus;\uFFFD\u2242\u0338");
  // One mark for each code point, r when it came from a reference. The eight dashes in a row are
  // the unknown name and U+FFFD; the closing rr is one reference that gives two code points.
  EXPECT_EQ(referenced, "--rrr-r--------rr");
}

}  // namespace
