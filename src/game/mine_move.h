#pragma once

#include <cstdint>
#include <string>

#include "store/game_file.h"

bool can_lay_mine(long long x, long long y, int who);
void mine_move(GameFile& file, uint32_t game, int slot, long long x, long long y,
               std::string comment);
