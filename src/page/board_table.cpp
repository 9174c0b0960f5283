#include "page/board_table.h"

#include "game/board_rules.h"
#include "game/cell_code.h"
#include "page/output.h"
#include "store/game_state.h"

namespace {

constexpr int CELL_PIXELS = 32;
constexpr int IMAGE_EMPTY = 0;  // also hidden mines and dead codes
constexpr int IMAGE_START = -1;
constexpr int IMAGE_CRATER = -2;

// The end of the hover image's name, after "gifs/".
const char* hover_image(int code) {
  if (code == CELL_START) return "c2.gif'\"></td>";
  if (code == CELL_CRATER) return "c3.gif'\"></td>";
  return "c.gif'\"></td>";
}

// "%02d" of an image number without a printf per cell: 0..99 as two digits.
void out_image_number(int image) {
  if (image < 0 || image > 99) {
    outf("%02d", image);
    return;
  }
  char digits[2] = {static_cast<char>('0' + image / 10), static_cast<char>('0' + image % 10)};
  out(std::string_view(digits, 2));
}

void print_cell(int x, int y, bool clickable) {
  static_assert(CELL_PIXELS == 32, "the cell markup below spells the size out");
  int code = board_cell(x, y);
  int image = cell_image(code);
  out("<td><img src=\"gifs/");
  out_image_number(image);
  out(".gif\" width=\"32\" height=\"32\"");
  if (clickable && can_claim(x, y, 0)) {
    outf(" OnClick=\"s(%d,%d)\" onMouseOut=\"this.src='gifs/%02d.gif'\" onMouseOver=\"this.src='gifs/",
         x + 1, y + 1, image);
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

void print_board(int clickable) {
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
    for (int x = 0; x < BOARD_SIZE; ++x) print_cell(x, y, clickable != 0);
    out("</tr>\n");
  }
  out("</table>\n");
}
