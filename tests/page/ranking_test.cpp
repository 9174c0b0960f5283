/*
 * Compares the ranking table, byte for byte in most tests, with rows built here. Each test first
 * calls register_players, which refills the global game state, then captures what print_ranking
 * writes and expects HEADER, the rows from best to worst and a closing tag without a newline. Slot
 * numbers run through all of a player's fields, so a row shows which slot it came from. That makes
 * the order of equal scores visible.
 */
#include "page/ranking.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "store/game_state.h"
#include "support/japanese_text.h"
#include "support/stdout_capture.h"

namespace {

// The titles are Japanese and go through euc() to match the page's encoding; the rows are plain
// ASCII and need no conversion.
const std::string HEADER = euc(
    "<table border=\"1\"><tr align=\"center\" valign=\"middle\">"
    "<td><font size=\"-1\">順位</font></td><td><font size=\"-1\">アイコン</font></td>"
    "<td><font size=\"-1\">名前</font></td><td><font size=\"-1\">得点</font></td>"
    "<td><font size=\"-1\">地雷残数</font></td><td><font size=\"-1\">地中の地雷</font></td>"
    "<td><font size=\"-1\">コメント</font></td></tr>\n");

// Slot s plays with icon s, name "p<s>", s+10 mines left, s+20 buried, comment "c<s>".
void register_players(const std::vector<int>& scores) {
  reset_game_state();
  game_header.player_count = static_cast<int32_t>(scores.size());
  for (std::size_t i = 0; i < scores.size(); ++i) {
    // Players start at slot 1, so scores[0] belongs to slot 1 and slot 0 stays as the reset left
    // it.
    int s = static_cast<int>(i) + 1;
    PlayerRecord& p = player_table[s];
    p.icon = s;
    p.score = scores[i];
    p.mines_left = s + 10;
    p.mines_buried = s + 20;
    set_field_text(p.name, std::string(1, 'p').append(std::to_string(s)));
    set_field_text(p.comment, std::string(1, 'c').append(std::to_string(s)));
  }
}

// Everything but place and score follows from the slot, by the same sums as in register_players:
// slot 3 gives icon 03, name p3, 13 mines left, 23 buried and comment c3.
std::string row(int place, int slot, int score) {
  char icon[16];
  std::snprintf(icon, sizeof icon, "%02d", slot);
  std::string n = std::to_string(slot);
  return "<tr align=\"center\" valign=\"middle\"><td><font size=\"-1\">" + std::to_string(place) +
         "</font></td><td><image src=\"gifs/" + icon +
         ".gif\" width=\"32\" height=\"32\"></td><td><font size=\"-1\">p" + n +
         "</font></td><td>" + std::to_string(score) + "</td><td><font size=\"-1\">" +
         std::to_string(slot + 10) + "</font></td><td>" + std::to_string(slot + 20) +
         "</td><td><font size=\"-1\">c" + n + "</font></td></tr>\n";
}

TEST(Ranking, NoPlayersGivesTheHeaderRowAlone) {
  register_players({});
  EXPECT_EQ(printed_by(print_ranking), HEADER + "</table>");
}

TEST(Ranking, OneRowIsPrintedByteForByte) {
  register_players({7});
  // Differs from the slot number, so the image must come from the icon field. The 11 and 21 in the
  // expected row are slot 1's mines from register_players.
  player_table[1].icon = 3;
  set_field_text(player_table[1].comment, "&nbsp");
  EXPECT_EQ(printed_by(print_ranking),
            HEADER +
                "<tr align=\"center\" valign=\"middle\"><td><font size=\"-1\">1</font></td>"
                "<td><image src=\"gifs/03.gif\" width=\"32\" height=\"32\"></td>"
                "<td><font size=\"-1\">p1</font></td><td>7</td><td><font size=\"-1\">11</font>"
                "</td><td>21</td><td><font size=\"-1\">&nbsp</font></td></tr>\n</table>");
}

// The numbers of a row as "%d" and the icon as "%02u" print them, at the
// edges of what a data file may hold.
TEST(Ranking, NumbersAtTheirLimitsArePrintedAsPrintfWould) {
  const int32_t values[] = {0, 9, 10, 99, 100, -1, -10, INT32_MAX, INT32_MIN};
  for (int32_t v : values) {
    // Score, mines left and mines buried get different values, so that swapped columns show up:
    // 100 gives 33, 100 and -50.
    register_players({v / 3});
    PlayerRecord& p = player_table[1];
    p.icon = v;
    p.mines_left = v;
    // Dividing by -2 flips the sign without overflow even for INT32_MIN, which gives 1073741824;
    // plain negation would not fit.
    p.mines_buried = v / -2;
    char expected_row[512];
    std::snprintf(expected_row, sizeof expected_row,
                  "<tr align=\"center\" valign=\"middle\"><td><font size=\"-1\">1</font></td>"
                  "<td><image src=\"gifs/%02u.gif\" width=\"32\" height=\"32\"></td>"
                  "<td><font size=\"-1\">p1</font></td><td>%d</td><td><font size=\"-1\">%d</font>"
                  "</td><td>%d</td><td><font size=\"-1\">c1</font></td></tr>\n",
                  static_cast<unsigned>(v), v / 3, v, v / -2);
    // The icon is printed unsigned here, so -1 becomes 4294967295, whereas the board prints a
    // negative icon with its sign.
    EXPECT_EQ(printed_by(print_ranking), HEADER + expected_row + "</table>") << v;
  }
}

TEST(Ranking, EqualScoresKeepTheOrderOfTheQuicksortAndShareAPlace) {
  struct Case {
    std::vector<int> scores;                 // by slot, from slot 1
    std::vector<std::pair<int, int>> rows;   // (place, slot), top to bottom
  };
  // A place is one more than the number of players with a higher score: 5, 9, 5, 0 gives places 2,
  // 1, 2, 4, and place 3 is skipped. Equal scores do not stay in slot order: four players with 2
  // points come out as slots 2, 1, 4, 3. A stable sort, or a quicksort that picks its pivot
  // differently, can give the same places and still fail here.
  const Case cases[] = {
      {{5, 9, 5, 0}, {{1, 2}, {2, 1}, {2, 3}, {4, 4}}},
      {{2, 2, 2, 2}, {{1, 2}, {1, 1}, {1, 4}, {1, 3}}},
      {{3, 0, 3, 0}, {{1, 3}, {1, 1}, {3, 2}, {3, 4}}},
      {{2, 5, 2, 5, 1}, {{1, 2}, {1, 4}, {3, 1}, {3, 3}, {5, 5}}},
  };
  for (const Case& c : cases) {
    register_players(c.scores);
    std::string expected = HEADER;
    // Slots count from 1 and the vector from 0.
    for (auto [place, slot] : c.rows) expected += row(place, slot, c.scores[slot - 1]);
    expected += "</table>";
    EXPECT_EQ(printed_by(print_ranking), expected) << "scores from " << c.scores[0];
  }
}

TEST(Ranking, TwentyPlayersAreAllListedAndTheAdministratorNever) {
  std::vector<int> scores;
  // Gives the scores 0 to 3 to five players each, so the full table is sorted with many ties. Only
  // presence is checked, not order.
  for (int s = 1; s <= 20; ++s) scores.push_back(s % 4);
  register_players(scores);
  // Has to follow register_players, whose reset comes before any names are set.
  set_field_text(player_table[0].name, "Administrator");
  std::string page = printed_by(print_ranking);
  EXPECT_EQ(page.find("Administrator"), std::string::npos);
  for (int s = 1; s <= 20; ++s) {
    // The closing tag is part of the search, since p1 alone would also be found in p10 to p19.
    std::string cell = "<font size=\"-1\">p";
    cell.append(std::to_string(s)).append("</font>");
    EXPECT_NE(page.find(cell), std::string::npos);
  }
}

}  // namespace
