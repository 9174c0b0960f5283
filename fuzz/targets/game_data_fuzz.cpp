// A damaged game data file: any bytes, of any length, as the image that the
// game is loaded from, then the tables that every game page prints from it.
// The file names no limit that load does not enforce: the player count, the
// texts without their NUL, cell codes that play never writes, icons and
// scores of any 32-bit value.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "game/board_rules.h"
#include "page/board_table.h"
#include "page/ranking.h"
#include "stdout_capture.h"
#include "store/game_state.h"
#include "store/layout.h"

namespace {

// The state of a process that has loaded nothing yet.
void reset_state() {
  game_header = GameHeader{};
  game_header.max_players = MAX_PLAYERS;
  for (PlayerRecord& p : player_table) p = PlayerRecord{};
}

void load_from(const uint8_t* data, size_t size) {
  uint8_t image[layout::FILE_SIZE];
  encode_game(image);  // a short file leaves the rest as memory held it
  std::memcpy(image, data, std::min(size, layout::FILE_SIZE));
  decode_game(image);
}

template <size_t N>
bool terminated(const char (&field)[N]) {
  return std::memchr(field, '\0', N) != nullptr;
}

void check_loaded_state() {
  FUZZ_CHECK(game_header.player_count >= 0 && game_header.player_count <= MAX_PLAYERS);
  FUZZ_CHECK(terminated(game_header.hp));
  for (const PlayerRecord& p : player_table) {
    FUZZ_CHECK(terminated(p.name) && terminated(p.password));
    FUZZ_CHECK(terminated(p.mail) && terminated(p.comment));
  }
}

// Saving what was loaded writes the file's own bytes back, but for the
// player count held to 0..20 and the last byte of each text field.
void check_saved_image(const uint8_t* data, size_t size) {
  uint8_t image[layout::FILE_SIZE];
  encode_game(image);
  bool kept[layout::FILE_SIZE];
  std::fill(std::begin(kept), std::end(kept), true);
  for (size_t i = 0; i < 4; ++i) kept[layout::PLAYER_COUNT + i] = false;
  kept[layout::HP + layout::HP_SIZE - 1] = false;
  for (size_t slot = 0; slot < PLAYER_SLOTS; ++slot) {
    size_t record = layout::HEADER_SIZE + slot * layout::RECORD_SIZE;
    for (size_t end : {layout::NAME + layout::NAME_SIZE, layout::PASSWORD + layout::PASSWORD_SIZE,
                       layout::MAIL + layout::MAIL_SIZE, layout::COMMENT + layout::COMMENT_SIZE})
      kept[record + end - 1] = false;
  }
  for (size_t i = 0; i < std::min(size, layout::FILE_SIZE); ++i)
    if (kept[i]) FUZZ_CHECK(image[i] == data[i]);
}

// The board rules over every cell and its border, for nobody in particular,
// the first and the last player, and slot numbers beyond the table.
void ask_board_rules() {
  for (int who : {-1, 0, 1, game_header.player_count, MAX_PLAYERS + 1})
    for (int x = -1; x <= BOARD_SIZE; ++x)
      for (int y = -1; y <= BOARD_SIZE; ++y) (void)can_claim(x, y, who);
  (void)board_full();
}

struct RankingRow {
  int place, slot, score;
};

// The standings read back, with every name set to its slot number and every
// comment emptied so that the rows can be parsed.
std::vector<RankingRow> ranking_rows() {
  for (int slot = 1; slot < PLAYER_SLOTS; ++slot) {
    std::snprintf(player_table[slot].name, sizeof player_table[slot].name, "s%d", slot);
    set_field_text(player_table[slot].comment, "");
  }
  std::string page = capture_stdout(print_ranking);
  std::vector<RankingRow> rows;
  size_t line = page.find('\n') + 1;  // after the header row
  for (size_t end; (end = page.find('\n', line)) != std::string::npos; line = end + 1) {
    RankingRow r{};
    int fields = std::sscanf(page.c_str() + line,
                             "<tr align=\"center\" valign=\"middle\"><td><font size=\"-1\">%d"
                             "</font></td><td><image src=\"gifs/%*[^\"]\" width=\"32\" "
                             "height=\"32\"></td><td><font size=\"-1\">s%d</font></td><td>%d",
                             &r.place, &r.slot, &r.score);
    FUZZ_CHECK(fields == 3);
    rows.push_back(r);
  }
  FUZZ_CHECK(page.compare(line, std::string::npos, "</table>") == 0);
  return rows;
}

// Every player once, highest score first; equal scores share the place of
// the first of them.
void check_ranking() {
  std::vector<RankingRow> rows = ranking_rows();
  const int n = game_header.player_count;
  FUZZ_CHECK(static_cast<int>(rows.size()) == n);
  std::vector<bool> seen(PLAYER_SLOTS, false);
  for (int k = 0; k < n; ++k) {
    const RankingRow& r = rows[k];
    FUZZ_CHECK(r.slot >= 1 && r.slot <= n && !seen[r.slot]);
    seen[r.slot] = true;
    FUZZ_CHECK(r.score == player_table[r.slot].score);
    if (k > 0) FUZZ_CHECK(r.score <= rows[k - 1].score);
    // The previous score starts as -1, so a damaged file whose best score is
    // -1 shows place 0 until the first lower score.
    const int previous = k > 0 ? rows[k - 1].score : -1;
    const int previous_place = k > 0 ? rows[k - 1].place : 0;
    FUZZ_CHECK(r.place == (r.score == previous ? previous_place : k + 1));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  discard_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  reset_state();
  load_from(data, size);
  check_loaded_state();
  check_saved_image(data, size);
  ask_board_rules();
  print_board(1);
  print_board(0);
  print_ranking();  // the stored names and comments, to /dev/null
  check_ranking();
  return 0;
}
