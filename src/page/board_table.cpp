/*
 * Prints the board as an HTML table, row by row. print_board_frame writes the numbers and the
 * table's tags and calls back for each cell; print_board hands it print_cell, which turns the
 * cell's code into an image number. Coordinates are 0-based inside and 1-based in the page.
 */
#include "page/board_table.h"

#include "store/cell_code.h"
#include "io/decimal_text.h"
#include "page/output.h"
#include "store/game_state.h"

namespace {

constexpr int CELL_PIXELS = 32;
constexpr int IMAGE_EMPTY = 0;  // also hidden mines and dead codes
constexpr int IMAGE_START = -1;
constexpr int IMAGE_CRATER = -2;

// The end of the hover image's name, after "gifs/".
const char* hover_image(int code) {
  // Each text also closes the onMouseOver attribute, the image tag and the cell, so the caller
  // adds only a newline.
  if (code == CELL_START) return "c2.gif'\"></td>";
  if (code == CELL_CRATER) return "c3.gif'\"></td>";
  return "c.gif'\"></td>";
}

void print_cell(int x, int y, const ClickableCell& clickable) {
  static_assert(CELL_PIXELS == 32, "the cell markup below spells the size out");
  int code = board_cell(x, y);
  char image[DECIMAL_TEXT_MAX];  // "%02d" of the image number
  // Padded to two characters: icon 5 gives 05.gif, a start cell -1.gif.
  std::string_view number(image, format_decimal(image, cell_image(code), 2));
  out("<td><img src=\"gifs/");
  out(number);
  out(".gif\" width=\"32\" height=\"32\"");
  // An empty function tests false here; calling it would throw.
  if (clickable && clickable(x, y)) {
    out(" OnClick=\"s(");
    out_decimal(x + 1);
    out(",");
    out_decimal(y + 1);
    out(")\" onMouseOut=\"this.src='gifs/");
    out(number);
    out(".gif'\" onMouseOver=\"this.src='gifs/");
    out(hover_image(code));
    out("\n");
  } else {
    out("></td>\n");
  }
}

}  // namespace

int cell_image(int code) {
  if (is_player_cell(code)) return player_table[code].icon;
  if (code == CELL_START) return IMAGE_START;
  if (code == CELL_CRATER) return IMAGE_CRATER;
  return IMAGE_EMPTY;
}

void print_board_frame(const std::function<void(int x, int y)>& print_cell) {
  out("<table cellspacing=\"0\" cellpadding=\"0\">\n<tr align=\"center\"><td></td>");
  for (int column = 1; column <= BOARD_SIZE; ++column) {
    out("<td><font size=\"1\">");
    out_decimal(column);
    out("</font></td>");
  }
  out("</tr>\n");
  for (int y = 0; y < BOARD_SIZE; ++y) {
    out("<tr>\n<td valign=\"middle\"><font size=\"1\">");
    out_decimal(y + 1);
    out("</font></td>\n");
    // print_cell is the parameter here, which hides the function above.
    for (int x = 0; x < BOARD_SIZE; ++x) print_cell(x, y);
    out("</tr>\n");
  }
  out("</table>\n");
}

void print_board(const ClickableCell& clickable) {
  print_board_frame([&clickable](int x, int y) { print_cell(x, y, clickable); });
}
