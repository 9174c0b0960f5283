#pragma once

#include <cstdint>

// The game page "game.cgi?log=N": runs the schedule, then prints "o_view.html".
void view_page();
// The same page, the view's time read from `clock` once the game is locked.
void view_page_with_clock(int64_t (*clock)());
