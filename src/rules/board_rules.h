#pragma once
// The rules of the board, over the loaded game state. No I/O, no failure.

struct BoardPosition {
  int x, y;
};
// The eight start positions, 0-based, in the order they are handled.
extern const BoardPosition START_POSITIONS[8];

void clear_board();
void place_start_cells();
bool board_full();
void recount_scores();
// May player `who` claim (x, y) now; who = 0 asks whether anybody might.
bool can_claim(long long x, long long y, int who);
// The blast of owner's mine at (x, y), set off by mover; (x, y) itself is left to the caller.
void explode(int mover, int owner, int x, int y);
