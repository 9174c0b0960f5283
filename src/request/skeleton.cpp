/*
 * Builds skeletons by trying cases in order: a Hangul syllable is split into letters, a dropped
 * code point adds nothing, a shifted one moves by its run's delta, a spelled one is decoded from
 * UTF-8, and one in no table stands for itself. The table lookups share one binary search.
 */
#include "request/skeleton.h"

#include <algorithm>

#include "request/skeleton_table.h"

namespace {

using namespace skeleton_table;

constexpr uint32_t HANGUL_FIRST = 0xAC00, HANGUL_LAST = 0xD7A3;

// The run of `runs` (sorted, apart) that holds cp, or null.
template <typename Run>
const Run* run_holding(const Run* runs, std::size_t count, uint32_t cp, uint32_t (*last)(const Run&)) {
  const Run* end = runs + count;
  // Finds the first run that starts after cp, so only the run before it can hold cp; that run's
  // last tells whether cp falls in the gap behind it.
  const Run* it = std::upper_bound(runs, end, cp, [](uint32_t c, const Run& r) { return c < r.first; });
  if (it == runs) return nullptr;
  --it;
  return cp <= last(*it) ? it : nullptr;
}

uint32_t range_last(const CodePointRange& r) { return r.last; }
uint32_t shift_last(const ShiftRun& r) { return r.last; }
uint32_t spelled_last(const SpelledRun& r) { return r.first + r.extra; }

// The spelling's UTF-8, which the generator writes whole and valid.
void append_spelling(const char* at, std::u32string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(at);
  while (*p != 0xFF) {
    const int more = *p < 0x80 ? 0 : *p < 0xE0 ? 1 : *p < 0xF0 ? 2 : 3;
    // The mask strips the length bits: for a lead byte 0xE3, more is 2, the mask is 0x0F and 3
    // remains.
    uint32_t c = more == 0 ? *p : *p & (0x3F >> more);
    for (int i = 1; i <= more; ++i) c = c << 6 | (p[i] & 0x3F);
    out += static_cast<char32_t>(c);
    p += more + 1;
  }
}

void append_spelled(const SpelledRun& run, uint32_t cp, std::u32string& out) {
  const char* at = SPELLINGS + run.at;
  // Each round steps over one spelling and its 0xFF, so cp = first + 2 reads the third.
  for (uint32_t skip = cp - run.first; skip > 0; --skip)
    while (static_cast<unsigned char>(*at++) != 0xFF) {
    }
  append_spelling(at, out);
}

// A syllable's skeleton is that of its conjoining letters.
void append_hangul(uint32_t cp, std::u32string& out) {
  // 0xD55C gives s = 10588 and so 0x1112, 0x1161 and 0x11AB; s % 28 of 0 means no final letter.
  const uint32_t s = cp - HANGUL_FIRST;
  append_skeleton(0x1100 + s / 588, out);
  append_skeleton(0x1161 + s % 588 / 28, out);
  if (s % 28 != 0) append_skeleton(0x11A7 + s % 28, out);
}

}  // namespace

void append_skeleton(uint32_t cp, std::u32string& out) {
  if (cp >= HANGUL_FIRST && cp <= HANGUL_LAST) return append_hangul(cp, out);
  if (run_holding(DROPPED, DROPPED_COUNT, cp, range_last)) return;
  if (const ShiftRun* r = run_holding(SHIFTS, SHIFT_COUNT, cp, shift_last)) {
    out += static_cast<char32_t>(static_cast<int64_t>(cp) + r->delta);
    return;
  }
  if (const SpelledRun* r = run_holding(SPELLED, SPELLED_COUNT, cp, spelled_last))
    return append_spelled(*r, cp, out);
  out += static_cast<char32_t>(cp);
}

bool is_space_character(uint32_t cp) { return run_holding(SPACES, SPACE_COUNT, cp, range_last) != nullptr; }
