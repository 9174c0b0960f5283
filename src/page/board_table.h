#pragma once

int cell_image(int code);
// The board as a table of images; clickable cells call the page's s(x, y).
void print_board(int clickable);
