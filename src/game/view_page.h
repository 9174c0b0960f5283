#pragma once

// The game page "game.cgi?log=N": runs the schedule, then prints "o_view.html".
void view_page();
