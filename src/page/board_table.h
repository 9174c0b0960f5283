#pragma once

#include <functional>

int cell_image(int code);
// Which cells (0-based x, y) a click may choose; the caller's rules decide.
using ClickableCell = std::function<bool(int x, int y)>;
// The board as a table of images; the cells that `clickable` picks call the
// page's s(x, y) and change image under the pointer. Empty: none does.
void print_board(const ClickableCell& clickable);
// The board's frame as the game page draws it: the column numbers, then each
// row's number and its cells, each printed by print_cell(x, y).
void print_board_frame(const std::function<void(int x, int y)>& print_cell);
