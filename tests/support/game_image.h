#pragma once
// The process-wide game state as the bytes of a data file, and back: tests
// craft a game in memory, write it for the program, and read its save.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "store/game_state.h"
#include "store/layout.h"

inline std::string game_image() {
  uint8_t image[layout::FILE_SIZE];
  encode_game(image);
  return std::string(reinterpret_cast<const char*>(image), sizeof image);
}

// Fails the test for a file of any other size than a whole image.
inline void load_game_image(const std::string& bytes) {
  ASSERT_EQ(bytes.size(), layout::FILE_SIZE);
  uint8_t image[layout::FILE_SIZE];
  std::memcpy(image, bytes.data(), sizeof image);
  decode_game(image);
}
