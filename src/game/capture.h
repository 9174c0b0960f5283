#pragma once
// Reversi captures of a claim, on the loaded board.

// Captures around (x, y), which already carries who; returns the count.
int capture_all(int x, int y, int who);
// 0 when the ray (dx, dy) captures nothing, else one more than the cells it
// turned over to who. Cells turn only once a cell of who closes the run.
int capture_line(int x, int y, int who, int dx, int dy);
