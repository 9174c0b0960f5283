/*
 * Declares the mine-laying move; its 0-based coordinates may lie off the board.
 */
#pragma once

#include <cstdint>
#include <string>

#include "game/mine_rules.h"
#include "store/game_file.h"

void mine_move(GameFile& file, uint32_t game, int slot, long long x, long long y,
               std::string comment, int64_t now);
