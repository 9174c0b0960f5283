#pragma once
// Times are summed in 64 bits and stored in the data file's signed 32-bit
// fields. A sum beyond that range is held to its nearest end, so a damaged
// file can push a schedule to the far future or past but never wrap it.

#include <algorithm>
#include <cstdint>

inline int32_t to_stored_time(int64_t t) {
  return static_cast<int32_t>(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX));
}
