// A damaged game data file viewed at any moment. The input is the view's
// time, four bytes, a signed 32-bit count of seconds least significant
// first (any time the file's fields can hold), then the file: any bytes of
// one image's length or more (a shorter file holds no game, and every
// request answers it as a missing one before it loads anything), as
// data0001.cgi in a scratch directory, opened, locked and loaded as every
// request does; then the game page's schedule at that time, which saves what
// it changed, and the whole game page printed from the site's template at
// the same time, with the board, the standings and the log. The file names
// no limit that load does not enforce: the player count, texts without their
// NUL, cell codes that play never writes, icons, scores and times of any
// 32-bit value.
//
// The time comes from the input, so that every find replays as it failed;
// the schedule's log entries go to the scratch directory's log.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fuzz_check.h"
#include "rules/board_rules.h"
#include "page/credit_footer.h"
#include "game/view_page.h"
#include "game/view_schedule.h"
#include "page/board_table.h"
#include "page/ranking.h"
#include "stdout_capture.h"
#include "request/form.h"
#include "store/game_file.h"
#include "store/game_log.h"
#include "store/game_state.h"
#include "store/layout.h"
#include "store/site_config.h"

namespace {

constexpr uint32_t GAME = 1;

std::string file_bytes(const std::string& name) {
  std::string bytes;
  int fd = open(name.c_str(), O_RDONLY);
  FUZZ_CHECK(fd >= 0);
  char buf[8192];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(n));
  close(fd);
  return bytes;
}

void write_file(const std::string& name, std::string_view bytes) {
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
  close(fd);
}

std::string memory_image() {
  uint8_t image[layout::FILE_SIZE];
  encode_game(image);
  return std::string(reinterpret_cast<const char*>(image), sizeof image);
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
  std::string image = memory_image();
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
    if (kept[i]) FUZZ_CHECK(static_cast<uint8_t>(image[i]) == data[i]);
}

// Longer together than any text of the data file, so that the footer cannot
// come from the file.
constexpr const char* CREDIT_URL = "https://example.jp/credits/of-the-fuzzed-game-page";
constexpr const char* CREDIT_TEXT = "the credit footer of this installation";

int64_t view_time = 0;  // the input's, for the game page's clock
int64_t input_clock() { return view_time; }

// The game page for "log=1", as a request shows it: the page starts with
// the CGI header and holds the credit footer once.
void check_game_page() {
  static char name[] = "log", value[] = "1";
  static FormField field{name, value, sizeof value - 1};
  form_fields = &field;
  form_field_count = 1;
  std::string page = capture_stdout([] { view_page_with_clock(input_clock); });
  form_fields = nullptr;
  form_field_count = 0;
  FUZZ_CHECK(page.rfind("Content-type: text/html\n\n", 0) == 0);
  const std::string footer = CreditFooter::paragraph(CREDIT_URL, CREDIT_TEXT);
  size_t at = page.find(footer);
  FUZZ_CHECK(at != std::string::npos && page.find(footer, at + 1) == std::string::npos);
}

// A game in one of its four states whose every setting lies in the range the
// forms allow, with times within twenty years of now, last changed in the
// past, and waiting for its own start time: the state a view leaves it in is
// one that a second view at the same moment leaves alone.
bool plausible(int64_t now) {
  const GameHeader& h = game_header;
  auto near = [now](int64_t t) { return t > now - 631152000 && t < now + 631152000; };
  return h.state >= STATE_CREATED && h.state <= STATE_WAITING && h.turn_seconds >= 60 &&
         h.turn_seconds <= 604800 && h.end_seconds >= 3600 && h.end_seconds <= 36288000 &&
         h.restart_seconds >= 60 && h.restart_seconds <= 604800 && near(h.start_time) &&
         near(h.next_start) && near(h.last_update) && h.last_update <= now &&
         // The next times stay storable: past the end of the 32-bit range they
         // are held at its end, and a view at that very second sees them come.
         now + h.turn_seconds + h.end_seconds + 2 * int64_t{h.restart_seconds} < INT32_MAX &&
         (h.state != STATE_WAITING || h.start_time == h.next_start);
}

struct View {
  bool plausible;  // the game as loaded, see plausible()
  bool saved;
};

// One view of the game page up to its tables: open and lock, load, run the
// schedule, save what changed, close.
View view(const uint8_t* data, size_t size, int64_t now) {
  reset_game_state();  // a process that has loaded nothing yet
  GameFile file = open_game_file(GAME, GameFileMode::update);
  load_game(file);
  check_loaded_state();
  if (data != nullptr) check_saved_image(data, size);
  const bool loaded_plausible = plausible(now);
  std::string before = memory_image();
  ScheduleResult r = run_schedule(GAME, now);
  const bool changed = r.changed;
  // Whatever the view changed it saves: an unsaved change is a lost one.
  if (!changed) FUZZ_CHECK(memory_image() == before);
  if (r.message.empty()) FUZZ_CHECK(game_header.state == STATE_RUNNING);
  if (changed) save_game(file);
  close_game_file(file);
  return View{loaded_plausible, changed};
}

// The file after a view: as it was, or the saved image over its start.
void check_data_file(const uint8_t* data, size_t size, bool saved) {
  std::string bytes = file_bytes(game_file_name(GAME));
  std::string original(reinterpret_cast<const char*>(data), size);
  if (!saved) {
    FUZZ_CHECK(bytes == original);
    return;
  }
  FUZZ_CHECK(bytes.size() == std::max(size, layout::FILE_SIZE));
  FUZZ_CHECK(bytes.compare(0, layout::FILE_SIZE, memory_image()) == 0);
  if (size > layout::FILE_SIZE) FUZZ_CHECK(bytes.compare(layout::FILE_SIZE, std::string::npos,
                                                         original, layout::FILE_SIZE) == 0);
}


// The board rules over every cell and its border (the page asks them for
// nobody in particular) for the first and the last player and for slot
// numbers beyond the table.
void ask_board_rules() {
  for (int who : {-1, 1, game_header.player_count, MAX_PLAYERS + 1})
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


char scratch_dir[] = "/tmp/fuzz-game-data-XXXXXX";

void remove_scratch_dir() {
  if (DIR* d = opendir(scratch_dir)) {
    while (dirent* e = readdir(d)) unlinkat(dirfd(d), e->d_name, 0);
    closedir(d);
  }
  rmdir(scratch_dir);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  discard_stdout();
  // The data file and the log live in a scratch directory of their own.
  FUZZ_CHECK(mkdtemp(scratch_dir) != nullptr);
  std::atexit(remove_scratch_dir);
  std::string view_template = file_bytes(VIEW_TEMPLATE);
  FUZZ_CHECK(chdir(scratch_dir) == 0);
  write_file("o_view.html", view_template);
  write_file(SITE_CONFIG_FILE, std::string("credit_url = ") + CREDIT_URL + "\ncredit_text = " +
                                CREDIT_TEXT + "\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t input_size) {
  constexpr size_t TIME_SIZE = 4;
  // A shorter file: open_game_file would end the process.
  if (input_size < TIME_SIZE + layout::FILE_SIZE) return 0;
  const uint32_t time_bits = uint32_t{input[0]} | uint32_t{input[1]} << 8 |
                             uint32_t{input[2]} << 16 | uint32_t{input[3]} << 24;
  const int64_t now = static_cast<int32_t>(time_bits);
  view_time = now;
  const uint8_t* data = input + TIME_SIZE;
  const size_t size = input_size - TIME_SIZE;
  write_file(game_file_name(GAME), std::string_view(reinterpret_cast<const char*>(data), size));
  unlink(log_file_name(GAME).c_str());
  View first = view(data, size, now);
  check_data_file(data, size, first.saved);
  if (first.plausible) FUZZ_CHECK(!view(nullptr, 0, now).saved);
  check_game_page();
  ask_board_rules();
  print_board({});
  check_ranking();
  return 0;
}
