#pragma once
// Opening and closing games. Neither sets state nor saves: the caller does.
// `now` is the time of the request that opens or closes the game.

#include <cstdint>

void start_game(uint32_t game, int64_t now);
void end_game(uint32_t game, int64_t now);
