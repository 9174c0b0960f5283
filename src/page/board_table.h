#pragma once

#include <functional>

int cell_image(int code);
// The board as a table of images; clickable cells call the page's s(x, y).
void print_board(int clickable);
// The board's frame as the game page draws it: the column numbers, then each
// row's number and its cells, each printed by print_cell(x, y).
void print_board_frame(const std::function<void(int x, int y)>& print_cell);
