#pragma once
#include <cstdint>
// The list of the game's past games, newest first: "h_list.html".
void history_list_page(uint32_t game);
