#pragma once
// Opening and closing games. Neither sets state nor saves: the caller does.

#include <cstdint>

void start_game(uint32_t game);
void end_game(uint32_t game);
