#pragma once
// Where mines may be laid and whose mine a cell hides.

bool can_lay_mine(long long x, long long y, int who);
// The slot whose hidden mine lies in on-board cell (x, y), or 0 when none
// does; a dead cell (store/cell_code.h) hides none.
int hidden_mine_owner(int x, int y);
