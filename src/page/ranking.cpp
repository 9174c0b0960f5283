#include "page/ranking.h"

#include <algorithm>
#include <utility>

#include "page/output.h"
#include "store/game_state.h"

namespace {

// Positions 1..n of the standings; the order of equal scores is the one this
// particular quicksort leaves, and the page shows it.
struct Standings {
  int slot[PLAYER_SLOTS];
  int score[PLAYER_SLOTS];
};

void swap_positions(Standings& s, int i, int j) {
  std::swap(s.slot[i], s.slot[j]);
  std::swap(s.score[i], s.score[j]);
}

void sort_standings(Standings& s, int lo, int hi) {
  const int pivot = s.score[(lo + hi) / 2];
  int i = lo, j = hi;
  for (;;) {
    while (s.score[i] < pivot) ++i;
    while (pivot < s.score[j]) --j;
    if (i > j) break;
    swap_positions(s, i, j);
    ++i;
    --j;
    if (i > j) break;
  }
  if (lo < j) sort_standings(s, lo, j);
  if (i < hi) sort_standings(s, i, hi);
}

// 順位, アイコン, 名前, 得点, 地雷残数, 地中の地雷, コメント
constexpr const char* HEADER_ROW =
    "<table border=\"1\"><tr align=\"center\" valign=\"middle\">"
    "<td><font size=\"-1\">\xbd\xe7\xb0\xcc</font></td>"
    "<td><font size=\"-1\">\xa5\xa2\xa5\xa4\xa5\xb3\xa5\xf3</font></td>"
    "<td><font size=\"-1\">\xcc\xbe\xc1\xb0</font></td>"
    "<td><font size=\"-1\">\xc6\xc0\xc5\xc0</font></td>"
    "<td><font size=\"-1\">\xc3\xcf\xcd\xeb\xbb\xc4\xbf\xf4</font></td>"
    "<td><font size=\"-1\">\xc3\xcf\xc3\xe6\xa4\xce\xc3\xcf\xcd\xeb</font></td>"
    "<td><font size=\"-1\">\xa5\xb3\xa5\xe1\xa5\xf3\xa5\xc8</font></td></tr>\n";

// Names and comments are printed as stored: tags are refused where they
// enter, and the stored comment "&nbsp" is meant as markup. A numeric
// character reference, a character that EUC-JP lacks, shows as that
// character, as html_player_text keeps it on the mine pages.
void print_row(int place, int slot) {
  const PlayerRecord& p = player_table[slot];
  out("<tr align=\"center\" valign=\"middle\"><td><font size=\"-1\">");
  out_decimal(place);
  out("</font></td><td><image src=\"gifs/");
  out_decimal(static_cast<unsigned>(p.icon), 2);  // "%02u"
  out(".gif\" width=\"32\" height=\"32\"></td><td><font size=\"-1\">");
  out(field_text(p.name));
  out("</font></td><td>");
  out_decimal(p.score);
  out("</td><td><font size=\"-1\">");
  out_decimal(p.mines_left);
  out("</font></td><td>");
  out_decimal(p.mines_buried);
  out("</td><td><font size=\"-1\">");
  out(field_text(p.comment));
  out("</font></td></tr>\n");
}

}  // namespace

void print_ranking() {
  const int n = std::clamp(registered_players(), 0, MAX_PLAYERS);
  Standings s{};
  for (int i = 1; i <= n; ++i) {
    s.slot[i] = i;
    s.score[i] = player_table[i].score;
  }
  if (n >= 1) sort_standings(s, 1, n);
  out(HEADER_ROW);
  int place = 0;
  int previous = -1;
  for (int position = n; position >= 1; --position) {
    if (s.score[position] != previous) place = n - position + 1;
    print_row(place, s.slot[position]);
    previous = s.score[position];
  }
  out("</table>");
}
