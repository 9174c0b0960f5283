#pragma once
// The players' mine counters are stored 32-bit values, and a damaged file
// can hold one at either end of the range: a move's step stops there.

#include <cstdint>

inline void count_up(int32_t& count) {
  if (count < INT32_MAX) ++count;
}

inline void count_down(int32_t& count) {
  if (count > INT32_MIN) --count;
}
