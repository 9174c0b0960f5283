// Writes the character tables that the programs carry instead of a library:
// each code point's skeleton (ICU's NFKC case folding, which drops the
// default-ignorable code points, then ICU's confusable skeleton), the space
// characters (ICU's White_Space), and what each EUC-JP byte sequence is in
// Unicode (glibc's iconv). Run by scripts/generate-character-tables.sh; the
// request tests ask ICU and iconv again and compare.
//
//   character_tables skeleton|euc-jp > FILE

#include <iconv.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>
#include <unicode/uversion.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Text = std::u32string;

constexpr uint32_t LAST_CODE_POINT = 0x10FFFF;
constexpr uint32_t HANGUL_FIRST = 0xAC00, HANGUL_LAST = 0xD7A3;

void fail(const char* what) {
  std::fprintf(stderr, "character_tables: %s\n", what);
  std::exit(1);
}

Text to_text(const icu::UnicodeString& s) {
  Text t;
  for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) t += static_cast<char32_t>(s.char32At(i));
  return t;
}

class Skeletons {
 public:
  Skeletons() {
    UErrorCode e = U_ZERO_ERROR;
    fold_ = icu::Normalizer2::getNFKCCasefoldInstance(e);
    spoof_ = uspoof_open(&e);
    if (U_FAILURE(e)) fail("ICU will not open");
  }
  ~Skeletons() { uspoof_close(spoof_); }
  Text operator()(uint32_t cp) const {
    UErrorCode e = U_ZERO_ERROR;
    const icu::UnicodeString folded = fold_->normalize(icu::UnicodeString(static_cast<UChar32>(cp)), e);
    icu::UnicodeString skeleton;
    uspoof_getSkeletonUnicodeString(spoof_, 0, folded, skeleton, &e);
    if (U_FAILURE(e)) fail("no skeleton");
    return to_text(skeleton);
  }

 private:
  const icu::Normalizer2* fold_;
  USpoofChecker* spoof_;
};

bool surrogate(uint32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

// A Hangul syllable's parts, as the runtime splits it.
Text hangul_parts(uint32_t cp) {
  const uint32_t s = cp - HANGUL_FIRST;
  Text t{static_cast<char32_t>(0x1100 + s / 588), static_cast<char32_t>(0x1161 + s % 588 / 28)};
  if (s % 28 != 0) t += static_cast<char32_t>(0x11A7 + s % 28);
  return t;
}

void print_utf8(std::string& pool, char32_t c) {
  if (c < 0x80) {
    pool += static_cast<char>(c);
  } else if (c < 0x800) {
    pool += static_cast<char>(0xC0 | c >> 6);
    pool += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    pool += static_cast<char>(0xE0 | c >> 12);
    pool += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    pool += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    pool += static_cast<char>(0xF0 | c >> 18);
    pool += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    pool += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    pool += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void print_pool(const std::string& pool) {
  std::printf("constexpr char POOL[] =\n    \"");
  int column = 5;
  for (unsigned char b : pool) {
    if (column > 90) {
      std::printf("\"\n    \"");
      column = 5;
    }
    column += std::printf("\\x%02X", b);
  }
  std::printf("\";\n");
}

// Three lists in code point order: runs of dropped code points, runs whose
// skeleton is one code point at a fixed distance, and runs of code points
// that spell their skeletons in the pool (UTF-8, each ended by 0xFF). A code
// point in none of them, or a Hangul syllable, is its own skeleton or that
// of its parts.
void print_skeletons() {
  const Skeletons skeleton;
  struct Run {
    uint32_t first, last;
    int64_t value;  // the distance, or where in the pool the run starts
  };
  std::vector<Run> dropped, shifts, spelled;
  std::string pool;
  const auto extend = [](std::vector<Run>& runs, uint32_t cp, int64_t value, bool same_value) {
    if (!runs.empty() && runs.back().last + 1 == cp && (!same_value || runs.back().value == value))
      runs.back().last = cp;
    else
      runs.push_back({cp, cp, value});
  };
  for (uint32_t cp = 0; cp <= LAST_CODE_POINT; ++cp) {
    if (surrogate(cp)) continue;
    const Text s = skeleton(cp);
    if (cp >= HANGUL_FIRST && cp <= HANGUL_LAST) {
      Text parts;
      for (char32_t part : hangul_parts(cp)) parts += skeleton(part);
      if (parts != s) fail("a Hangul syllable is not its parts");
      continue;
    }
    if (s.size() == 1 && s[0] == cp) continue;
    if (s.empty()) {
      extend(dropped, cp, 0, false);
      continue;
    }
    if (s.size() == 1) {
      const int64_t delta = static_cast<int64_t>(s[0]) - cp;
      const bool joins = !shifts.empty() && shifts.back().last + 1 == cp && shifts.back().value == delta;
      const Text next = cp < LAST_CODE_POINT ? skeleton(cp + 1) : Text();
      if (joins || (next.size() == 1 && static_cast<int64_t>(next[0]) - (cp + 1) == delta)) {
        extend(shifts, cp, delta, true);
        continue;
      }
    }
    extend(spelled, cp, static_cast<int64_t>(pool.size()), false);
    for (char32_t c : s) print_utf8(pool, c);
    pool += '\xFF';
  }
  if (pool.size() > 0xFFFF) fail("the pool outgrows its 16-bit offsets");
  for (const Run& r : spelled)
    if (r.last - r.first > 0xFFFF) fail("a spelled run outgrows its 16-bit length");
  std::printf("// Generated by scripts/generate-character-tables.sh from ICU %s (Unicode %s); do not edit.\n\n",
              U_ICU_VERSION, U_UNICODE_VERSION);
  std::printf("#include \"request/skeleton_table.h\"\n\nnamespace skeleton_table {\n\n");
  std::printf("const CodePointRange DROPPED[] = {\n");
  for (const Run& r : dropped) std::printf("    {0x%04X, 0x%04X},\n", r.first, r.last);
  std::printf("};\nconst std::size_t DROPPED_COUNT = std::size(DROPPED);\n\n");
  std::printf("const ShiftRun SHIFTS[] = {\n");
  for (const Run& r : shifts) std::printf("    {0x%04X, 0x%04X, %lld},\n", r.first, r.last, static_cast<long long>(r.value));
  std::printf("};\nconst std::size_t SHIFT_COUNT = std::size(SHIFTS);\n\n");
  std::printf("const SpelledRun SPELLED[] = {\n");
  for (std::size_t i = 0; i < spelled.size(); ++i)
    std::printf("%s{0x%04X, %u, %lld},%s", i % 4 == 0 ? "    " : "", spelled[i].first,
                spelled[i].last - spelled[i].first, static_cast<long long>(spelled[i].value),
                i % 4 == 3 || i + 1 == spelled.size() ? "\n" : " ");
  std::printf("};\nconst std::size_t SPELLED_COUNT = std::size(SPELLED);\n\n");
  print_pool(pool);
  std::printf("const char* const SPELLINGS = POOL;\n\n");
  std::printf("const CodePointRange SPACES[] = {\n");
  for (uint32_t cp = 0; cp <= LAST_CODE_POINT; ++cp) {
    if (!u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_WHITE_SPACE)) continue;
    uint32_t last = cp;
    while (u_hasBinaryProperty(static_cast<UChar32>(last + 1), UCHAR_WHITE_SPACE)) ++last;
    std::printf("    {0x%04X, 0x%04X},\n", cp, last);
    cp = last;
  }
  std::printf("};\nconst std::size_t SPACE_COUNT = std::size(SPACES);\n\n}  // namespace skeleton_table\n");
  std::fprintf(stderr, "skeleton: %zu dropped runs, %zu shift runs, %zu spelled runs, %zu pool bytes\n",
               dropped.size(), shifts.size(), spelled.size(), pool.size());
}

// One code point from `bytes` in `from`, 0 when iconv refuses them.
uint32_t decode(iconv_t cd, std::string bytes) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  unsigned char out[8];
  char* src = bytes.data();
  char* dst = reinterpret_cast<char*>(out);
  std::size_t src_left = bytes.size(), dst_left = sizeof out;
  if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1) || src_left != 0 ||
      sizeof out - dst_left != 4)
    return 0;
  return static_cast<uint32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

// The Windows mapping that browsers follow first, then the JIS one for
// what it lacks.
uint32_t browser_code_point(iconv_t ms, iconv_t jis, const std::string& bytes) {
  const uint32_t cp = decode(ms, bytes);
  return cp != 0 ? cp : decode(jis, bytes);
}

void print_rows(const char* name, iconv_t ms, iconv_t jis, const std::string& prefix) {
  std::printf("// Row by row, lead byte 0xA1 first: 94 code points each, 0 where the\n"
              "// bytes stand for nothing; ROW_AT gives a row's start, -1 for an empty row.\n");
  std::vector<int> at;
  std::vector<uint32_t> cells;
  for (int lead = 0xA1; lead <= 0xFE; ++lead) {
    std::vector<uint32_t> row;
    bool any = false;
    for (int trail = 0xA1; trail <= 0xFE; ++trail) {
      const uint32_t cp = browser_code_point(ms, jis, prefix + static_cast<char>(lead) + static_cast<char>(trail));
      if (cp > 0xFFFF) fail("a double-byte character past the BMP");
      any = any || cp != 0;
      row.push_back(cp);
    }
    at.push_back(any ? static_cast<int>(cells.size()) : -1);
    if (any) cells.insert(cells.end(), row.begin(), row.end());
  }
  std::printf("const int16_t %s_ROW_AT[94] = {", name);
  for (std::size_t i = 0; i < at.size(); ++i) std::printf("%s%d,", i % 12 == 0 ? "\n    " : " ", at[i] < 0 ? -1 : at[i] / 94);
  std::printf("\n};\nconst uint16_t %s_CELLS[] = {", name);
  for (std::size_t i = 0; i < cells.size(); ++i) std::printf("%s0x%04X,", i % 10 == 0 ? "\n    " : " ", cells[i]);
  std::printf("\n};\n\n");
  std::fprintf(stderr, "%s: %zu rows\n", name, cells.size() / 94);
}

void print_euc_jp() {
  const iconv_t ms = iconv_open("UTF-32LE", "EUC-JP-MS"), jis = iconv_open("UTF-32LE", "EUC-JP");
  if (ms == reinterpret_cast<iconv_t>(-1) || jis == reinterpret_cast<iconv_t>(-1)) fail("no iconv");
  std::printf("// Generated by scripts/generate-character-tables.sh from glibc's iconv\n"
              "// (EUC-JP-MS, then EUC-JP for what it lacks); do not edit.\n\n"
              "#include \"request/euc_jp_decoding_table.h\"\n\nnamespace euc_jp_decoding_table {\n\n");
  print_rows("DOUBLE", ms, jis, "");
  print_rows("TRIPLE", ms, jis, "\x8F");
  std::printf("}  // namespace euc_jp_decoding_table\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "skeleton") == 0) {
    print_skeletons();
  } else if (argc == 2 && std::strcmp(argv[1], "euc-jp") == 0) {
    print_euc_jp();
  } else {
    fail("usage: character_tables skeleton|euc-jp");
  }
}
