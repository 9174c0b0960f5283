#include "history/replay_page.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "store/cell_code.h"
#include "history/game_logs.h"
#include "history/game_snapshot.h"
#include "history/game_summary.h"
#include "history/history_messages.h"
#include "history/history_page.h"
#include "history/replay_script_data.h"
#include "page/board_table.h"
#include "page/output.h"
#include "page/template.h"
#include "store/game_log.h"

namespace {

// A replay page lists every step and carries each step's changes for the
// script: a log beyond this size is refused rather than sent as a page of
// many megabytes. 20,000 entries of a real game take about 2.5 MB.
constexpr std::size_t REPLAY_LOG_MAX = 4u << 20;

struct ReplayView {
  uint32_t game = 0;
  int which = 0;
  long long step = 0;          // the step shown; 0 when the log has none
  std::size_t last_good = 0;   // the last entry that replayed
  ReplayStop stop;
  int8_t board[BOARD_CELLS] = {};   // at the step
  int8_t before[BOARD_CELLS] = {};  // at the step before it
  KeptEntry entry;                  // the step's entry, as the replay read it
  std::vector<std::string> entry_readings;  // its names when its line reads more ways
  // The entries whose mover line the replay read otherwise than as its first
  // 「 splits it, or that read more ways: how long the name it took is, and
  // the names of every way.
  struct Reread {
    std::size_t mover_size = 0;
    std::vector<std::string> names;
  };
  std::map<std::size_t, Reread> reread;
  std::vector<std::string> names;   // every player of the replayed part
  std::vector<int> icons;
  std::vector<int> cells;           // each player's cells at the step
  bool board_checked = false;       // the current game's data file was compared
  int differing_cell = -1;
  int mine_range = 1;               // the range the replay used
  int current_range = 1;            // the range the administrator set
  std::size_t moves = 0;            // move entries replayed, neither the start nor the end
  std::size_t step_move = 0;        // the moves up to the step, itself included
  std::size_t end_entry = 0;        // the end entry replayed, or 0
  std::vector<std::string> winners; // at the end entry
  // Cells that the data file's last board hides a mine in where the replay
  // has a crater: the last step draws them empty, as the game page does.
  std::vector<int> hidden;
  bool read_failed = false;  // a read of the log failed: the page shows it cut short
  GameLog log;
};

bool is_move(EntryKind k) { return k != EntryKind::start && k != EntryKind::end; }

// The current game's players are known by the data file; an archive's only by its log.
std::vector<std::string> roster_of(int which, const GameSnapshot& snapshot) {
  return which == 0 ? snapshot.names : std::vector<std::string>{};
}

// The first pass: the replay to its end, keeping the step to be shown.
void replay_whole(ReplayView& v, const GameSnapshot& snapshot, std::optional<long long> wanted) {
  Replay replay(v.mine_range, roster_of(v.which, snapshot));
  LogParser parser([&](const LogEntry& e) {
    if (v.stop.stopped()) return;
    const ReplayStep step = replay.apply(e);
    if (v.stop.note(step, e, replay.readings())) return;
    v.last_good = e.number;
    if (is_move(e.kind)) ++v.moves;
    if (e.kind == EntryKind::end) {
      v.end_entry = e.number;
      v.winners = winners_of(replay.names(), cells_per_player(replay.board(), replay.names().size()));
    }
    const bool read_otherwise = replay.reading().mover.size() != e.mover.size() || !replay.readings().empty();
    std::vector<std::string> names;
    for (const NameReading& r : replay.readings()) names.emplace_back(r.mover);
    if (read_otherwise) v.reread[e.number] = {replay.reading().mover.size(), names};
    if (wanted && *wanted != static_cast<long long>(e.number)) return;
    v.step = static_cast<long long>(e.number);
    v.step_move = v.moves;
    std::memcpy(v.board, replay.board(), sizeof v.board);
    std::memcpy(v.before, replay.previous_board(), sizeof v.before);
    v.entry.keep(replay.as_read(e));
    v.entry_readings = std::move(names);
  });
  if (stream_game_log_noting_faults(v.log, parser)) {
    v.read_failed = true;
    if (!v.stop.stopped()) v.stop = {v.last_good + 1, ReplayFault::damaged, DamageKind::cut_short, 0, {}};
  }
  v.names = replay.names();
  v.icons = icons_for(v.names, snapshot, v.which == 0);
  // Counted once, from the kept board of the step, not after every step.
  v.cells = cells_per_player(v.board, v.names.size());
  if (v.which == 0 && !v.stop.stopped() && v.last_good > 0) {
    v.board_checked = true;
    v.differing_cell =
        first_differing_cell(snapshot.board, snapshot.names, replay.board(), replay.names());
    for (int i = 0; i < BOARD_CELLS; ++i)
      if (is_mine_cell(snapshot.board[i]) && replay.board()[i] == CELL_CRATER) v.hidden.push_back(i);
  }
}

// The replay under the range the administrator set, or for an archive that
// does not check out under it, under the range it was played with.
void replay_in_range(ReplayView& v, const GameSnapshot& snapshot, std::optional<long long> wanted) {
  v.mine_range = v.current_range = snapshot.mine_range;
  replay_whole(v, snapshot, wanted);
  if (v.which == 0 || !range_may_explain(v.stop)) return;
  const int found = range_played(v.log, snapshot.mine_range, v.stop);
  if (found == snapshot.mine_range) return;
  ReplayView again;
  again.game = v.game;
  again.which = v.which;
  again.log = v.log;
  again.current_range = snapshot.mine_range;
  again.mine_range = found;
  v = std::move(again);
  replay_whole(v, snapshot, wanted);
}

bool drawn_hidden(const ReplayView& v, int i) {
  return v.step == static_cast<long long>(v.last_good) &&
         std::find(v.hidden.begin(), v.hidden.end(), i) != v.hidden.end();
}

// Player codes count from 1 and icons from 0; a code beyond the list falls back to image 0.
int image_of(const ReplayView& v, int code) {
  if (is_player_cell(code)) return static_cast<std::size_t>(code) <= v.icons.size() ? v.icons[code - 1] : 0;
  return cell_image(code);
}

void print_cell_alt(const ReplayView& v, int x, int y, int code) {
  out_decimal(x + 1);
  out(H_COL);
  out_decimal(y + 1);
  out(H_ROW);
  out(" ");
  if (is_player_cell(code) && static_cast<std::size_t>(code) <= v.names.size())
    print_isolated_attr_text(v.names[code - 1]);  // as the standings show it
  else if (code == CELL_START)
    out(H_CELL_START);
  else if (code == CELL_CRATER)
    out(H_CELL_CRATER);
  else
    out(H_CELL_EMPTY);
}

const char* cell_mark(const ReplayView& v, int x, int y) {
  const int i = x * BOARD_SIZE + y;
  // The entry's own cell comes first, since it has usually changed too and would otherwise be
  // marked as a capture or blast. An entry without a cell has x and y at -1 and matches nothing
  // here.
  if (v.entry.x == x && v.entry.y == y) return "last";
  if (v.board[i] == v.before[i]) return nullptr;
  return is_blast(v.entry.kind) ? "blasted" : "captured";
}

// One cell of the replayed board: the step's cell and the cells it changed
// carry a class.
void print_replay_cell(const ReplayView& v, int x, int y) {
  const int i = x * BOARD_SIZE + y;
  const int code = drawn_hidden(v, i) ? CELL_EMPTY : v.board[i];
  out("<td><img id=\"c");
  out_decimal(x * BOARD_SIZE + y);
  out("\" src=\"");
  print_image_path(image_of(v, code));
  out("\" width=\"32\" height=\"32\" alt=\"");
  print_cell_alt(v, x, y, code);
  out("\"");
  if (const char* mark = cell_mark(v, x, y)) {
    out(" class=\"");
    out(mark);
    out("\"");
  }
  out("></td>\n");
}

// The board as the game page draws it, with no clickable cell.
void print_replay_board(const ReplayView& v) {
  print_board_frame([&v](int x, int y) { print_replay_cell(v, x, y); });
}

void print_standings_table(const ReplayView& v) {
  out("<table class=\"standings\">\n<thead><tr><th scope=\"col\">");
  out(H_T_PLACE);
  out("</th><th scope=\"col\">");
  out(H_T_ICON);
  out("</th><th scope=\"col\">");
  out(H_T_NAME);
  out("</th><th scope=\"col\">");
  out(H_T_CELLS);
  out("</th></tr></thead>\n<tbody id=\"standings-rows\">\n");
  for (const Standing& st : standings(v.names, v.icons, v.cells)) {
    out("<tr><td>");
    out_decimal(st.place);
    out("</td><td><img src=\"");
    print_image_path(st.icon);
    out("\" width=\"32\" height=\"32\" alt=\"\"></td><td>");
    print_isolated_text(st.name);
    out("</td><td>");
    out_decimal(st.cells);
    out("</td></tr>\n");
  }
  out("</tbody>\n</table>\n");
}

// The end entry names the winners.
void print_winner_note(const ReplayView& v, std::size_t entry) {
  if (entry != v.end_entry || v.winners.empty()) return;
  out(" ");
  out(H_L_WINNER);
  out(" ");
  print_winners(v.winners);
}

// Moves are counted as the list counts them: the start and the end are
// steps of the replay but no moves.
void print_step_text(const ReplayView& v) {
  if (v.step == 0) {
    out(H_NO_ENTRIES);
    return;
  }
  if (is_move(v.entry.kind)) {
    out_decimal(static_cast<long long>(v.step_move));
    out(H_NAV_STEP);
    out(" / ");
  }
  out(H_STEP_ALL);
  out_decimal(static_cast<long long>(v.moves));
  out(H_MOVES_UNIT);
  out(": ");
  print_entry_text(v.entry.view());
  if (!v.entry_readings.empty()) print_readings_note(v.entry_readings);
  print_winner_note(v, static_cast<std::size_t>(v.step));
}

void print_check(const ReplayView& v) {
  if (v.mine_range != v.current_range) {
    out("<p class=\"check\">");
    out(H_RANGE_USED);
    out_decimal(v.mine_range);
    out(H_RANGE_USED_END);
    out_decimal(v.current_range);
    out(H_RANGE_CLOSE);
    out("</p>\n");
  }
  if (v.stop.stopped()) {
    out("<p class=\"check bad\">");
    print_fault_text(v.stop);
    out("</p>\n");
    return;
  }
  out("<p class=\"check\">");
  out(H_CHECK_OK);
  out("</p>\n");
  if (!v.board_checked) return;
  if (v.differing_cell < 0) {
    out("<p class=\"check\">");
    out(H_CHECK_BOARD_OK);
  } else {
    out("<p class=\"check bad\">");
    out(H_CHECK_BOARD_DIFFERS);
    out(" (");
    out_decimal(v.differing_cell / BOARD_SIZE + 1);
    out(",");
    out_decimal(v.differing_cell % BOARD_SIZE + 1);
    out(")");
  }
  out("</p>\n");
}

// Always a link, so that the script can move it; one that would stay on
// the step shown is marked as off.
void print_nav_link(const ReplayView& v, long long to, const char* rel, const char* text) {
  const long long last = static_cast<long long>(v.last_good);
  // Clamping is what turns a link off: at step 1, "prev" asks for 0, becomes 1 and equals the step
  // shown. At the last step, "next" is pulled back in the same way.
  if (to > last) to = last;
  if (to < 1) to = 1;
  out("<li><a data-nav=\"");
  out(rel);
  out("\" href=\"");
  print_replay_link(v.game, v.which, to);
  out("\"");
  if (to == v.step) out(" class=\"nav-off\" aria-disabled=\"true\"");
  out(">");
  out(text);
  out("</a></li>\n");
}

void print_nav(const ReplayView& v) {
  if (v.step == 0) return;
  out("<ul class=\"nav step-nav\">\n");
  print_nav_link(v, 1, "first", H_NAV_FIRST);
  print_nav_link(v, v.step - 1, "prev", H_NAV_PREV);
  print_nav_link(v, v.step + 1, "next", H_NAV_NEXT);
  print_nav_link(v, static_cast<long long>(v.last_good), "last", H_NAV_LAST);
  out("</ul>\n");
  out("<form class=\"step-form\" method=\"get\" action=\"history.cgi\">\n"
      "<input type=\"hidden\" name=\"log\" value=\"");
  out_decimal(v.game);
  out("\"><input type=\"hidden\" name=\"game\" value=\"");
  out_decimal(v.which);
  out("\">\n<label for=\"step-range\">");
  out(H_NAV_LABEL);
  out("</label> <input id=\"step-range\" name=\"move\" type=\"range\" min=\"1\" max=\"");
  out_decimal(static_cast<long long>(v.last_good));
  out("\" value=\"");
  out_decimal(v.step);
  out("\"> <output id=\"step-number\" for=\"step-range\">");
  out_decimal(static_cast<long long>(v.step_move));  // counted as the step text counts
  out("</output> <button type=\"submit\">");
  out(H_NAV_GO);
  out("</button>\n</form>\n");
}

// The second pass: the list of the steps that replayed, each a link.
void print_moves(const ReplayView& v) {
  // Numbered as the step text counts: the start is 0 and, as the end, shows no number.
  out("<ol id=\"moves\" class=\"moves\" start=\"0\">\n");
  LogParser parser([&](const LogEntry& e) {
    if (e.number > v.last_good) return;
    out("<li id=\"m");
    out_decimal(static_cast<long long>(e.number));
    out(is_move(e.kind) ? "\"" : "\" class=\"no-move\"");
    out("><a href=\"");
    print_replay_link(v.game, v.which, static_cast<long long>(e.number));
    out("\"");
    if (static_cast<long long>(e.number) == v.step) out(" aria-current=\"step\"");
    out(">");
    const auto reread = v.reread.find(e.number);
    if (reread == v.reread.end()) {
      print_entry_text(e);
    } else {
      LogEntry read = e;
      const NameReading r = reading_of_size(e, reread->second.mover_size);
      read.mover = r.mover;
      read.comment = r.comment;
      print_entry_text(read);
      if (!reread->second.names.empty()) print_readings_note(reread->second.names);
    }
    print_winner_note(v, e.number);
    out("</a></li>\n");
  });
  (void)stream_game_log(v.log, parser);
  out("</ol>\n");
}

struct ReplayPage {
  ReplayView* view;
  const GameSnapshot* snapshot;
};

struct ReplayPlaceholder {
  std::string_view name;
  void (*print)(const ReplayPage& page);
};

constexpr ReplayPlaceholder REPLAY_PLACEHOLDERS[] = {
    {"game", [](const ReplayPage& p) { out_decimal(p.view->game); }},
    {"reload", [](const ReplayPage& p) { print_reload_link(static_cast<int>(p.view->game)); }},
    {"history", [](const ReplayPage& p) { print_list_link(p.view->game); }},
    {"title", [](const ReplayPage& p) { print_game_title(p.view->which); }},
    {"step", [](const ReplayPage& p) { print_step_text(*p.view); }},
    {"nav", [](const ReplayPage& p) { print_nav(*p.view); }},
    {"map", [](const ReplayPage& p) { print_replay_board(*p.view); }},
    {"standings", [](const ReplayPage& p) { print_standings_table(*p.view); }},
    {"check", [](const ReplayPage& p) { print_check(*p.view); }},
    {"moves", [](const ReplayPage& p) { print_moves(*p.view); }},
    {"steps",
     [](const ReplayPage& p) {
       const ReplayView& v = *p.view;
       print_replay_script_data(v.log, v.mine_range, roster_of(v.which, *p.snapshot), v.last_good,
                                v.step, v.names, v.icons, v.hidden);
     }},
};

}  // namespace

void history_replay_page(uint32_t game, int which, std::optional<long long> step) {
  GameSnapshot snapshot;
  if (const StoreError e = open_game_snapshot(game, snapshot)) history_store_error_page(e, H_NO_GAME, game);
  PageValidator validator;
  start_page_validator(validator);
  validator.add(snapshot.identity);
  validator.add_path((which == 0 ? log_file_name(game) : log_archive_name(game, which)).c_str(), true);
  validator.add_path("h_replay.html", true);
  // A tag names a page that was sent; a date or "*" may name a step or a
  // log that is not there, which only the replay tells.
  const bool same_page = client_copy_current(validator, true);
  LogOpening opening;
  if (!same_page) opening = open_game_log(game, which);
  close_game_snapshot(snapshot);
  if (same_page) answer_not_modified(validator);
  if (opening.error) history_store_error_page(opening.error, H_NO_ARCHIVE, game);
  if (opening.log.size > REPLAY_LOG_MAX) history_error_page(413, H_LOG_TOO_LARGE, game);
  ReplayView view;
  view.game = game;
  view.which = which;
  view.log = opening.log;
  replay_in_range(view, snapshot, step);
  if (step && (*step < 1 || *step > static_cast<long long>(view.last_good)))
    history_error_page(404, H_NO_STEP, game);
  if (view.read_failed) validator.known = false;  // the next request may read it whole
  if (client_copy_current(validator)) answer_not_modified(validator);
  const ReplayPage page{&view, &snapshot};
  print_history_page(
      "h_replay.html", game,
      [&](std::string_view name) { return fill_placeholder(REPLAY_PLACEHOLDERS, name, page); }, &validator);
  close_game_log(view.log);
}
