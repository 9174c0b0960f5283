#pragma once
// The generated tables behind request/skeleton.h
// (scripts/generate-character-tables.sh writes skeleton_table.cpp).

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace skeleton_table {

struct CodePointRange {
  uint32_t first, last;
};
// first..last are each their own code point moved by delta.
struct ShiftRun {
  uint32_t first, last;
  int32_t delta;
};
// first..first+extra spell their skeletons in turn from SPELLINGS[at], each
// spelling UTF-8 ended by the byte 0xFF.
struct SpelledRun {
  uint32_t first;
  uint16_t extra, at;
};

extern const CodePointRange DROPPED[];
extern const std::size_t DROPPED_COUNT;
extern const ShiftRun SHIFTS[];
extern const std::size_t SHIFT_COUNT;
extern const SpelledRun SPELLED[];
extern const std::size_t SPELLED_COUNT;
extern const char* const SPELLINGS;
// Unicode's White_Space characters.
extern const CodePointRange SPACES[];
extern const std::size_t SPACE_COUNT;

}  // namespace skeleton_table
