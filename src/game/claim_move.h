#pragma once

#include <cstdint>
#include <string>

#include "game/capture.h"
#include "store/game_file.h"

// Coordinates are 0-based and may lie anywhere; off the board is refused.
void claim_move(GameFile& file, uint32_t game, int slot, long long x, long long y,
                std::string comment, int64_t now);
