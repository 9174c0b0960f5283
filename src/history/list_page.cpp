/*
 * Sends the page that sums up a game's current log and then its archives. history_list_page
 * collects, while the snapshot is open, what identifies the page, asks whether the client's copy
 * still stands, and if not opens the logs before closing the snapshot. The logs are read only
 * later, when the template's "games" placeholder leads to print_games, which summarizes and prints
 * them one by one. A ListPage carries the shared state to the printing functions, so the snapshot
 * object and the opened logs must outlive print_history_page.
 */
#include "history/list_page.h"

#include <string_view>

#include "history/game_snapshot.h"
#include "history/game_summary.h"
#include "history/history_messages.h"
#include "history/history_page.h"
#include "history/history_request.h"
#include "io/time_text.h"
#include "page/output.h"
#include "page/template.h"
#include "store/game_log.h"

namespace {

// Slot 0 is the current log, slots 1 to MAX_ARCHIVE are the archives by number. The snapshot is
// only borrowed.
struct ListPage {
  uint32_t game;
  GameSnapshot* snapshot;
  LogOpening logs[MAX_ARCHIVE + 1];  // the current log and each archive, opened together
};

void print_standings(const GameSummary& s, const std::vector<int>& icons) {
  out("<ol class=\"standings-list\">\n");
  for (const Standing& st : standings(s.names, icons, s.cells)) {
    out("<li><span class=\"place\">");
    out_decimal(st.place);
    out(H_PLACE);
    out("</span> <img src=\"");
    print_image_path(st.icon);
    out("\" width=\"24\" height=\"24\" alt=\"\"> ");
    print_isolated_text(st.name);
    out(" <span class=\"cells\">");
    out_decimal(st.cells);
    out(H_CELLS_UNIT);
    out("</span></li>\n");
  }
  out("</ol>\n");
}

// `which` also makes the heading's id, which aria-labelledby refers to, so a page may print each
// number only once.
void print_summary(const ListPage& page, int which, const GameSummary& s) {
  out("<section class=\"game-summary\" aria-labelledby=\"game-");
  out_decimal(which);
  out("\">\n<h2 id=\"game-");
  out_decimal(which);
  out("\">");
  print_game_title(which);
  out("</h2>\n<dl class=\"times\">\n<dt>");
  out(H_L_START);
  out("</dt><dd>");
  // The start entry names the start planned when it was written; the
  // administrator may move the current game's start after it.
  if (which == 0 && !s.start_time.empty())
    out_html_txt(local_time_text(page.snapshot->start_time, DATE_MINUTES));
  else
    print_isolated_text(s.start_time);  // the log's own text
  out("</dd>\n<dt>");
  out(H_L_END);
  out("</dt><dd>");
  out(s.ended ? H_ENDED : H_IN_PROGRESS);
  if (!s.last_time.empty()) {
    out(" (");
    out(H_LAST_MOVE);
    out(" ");
    out_html_txt(s.last_time);
    out(")");
  }
  out("</dd>\n<dt>");
  out(H_L_MOVES);
  out("</dt><dd>");
  out_decimal(static_cast<long long>(s.moves));
  out(H_MOVES_UNIT);
  out("</dd>\n<dt>");
  out(H_L_PLAYERS);
  out("</dt><dd>");
  out_decimal(static_cast<long long>(s.names.size()));
  out(H_PLAYERS_UNIT);
  out("</dd>\n");
  if (!s.winners.empty()) {
    out("<dt>");
    out(H_L_WINNER);
    out("</dt><dd class=\"winner\">");
    print_winners(s.winners);
    out("</dd>\n");
  }
  out("</dl>\n");
  print_standings(s, icons_for(s.names, *page.snapshot, which == 0));
  // A log that stopped at a fault keeps its figures above; the fault is added below them, not
  // shown in their place.
  if (s.stop.stopped()) {
    out("<p class=\"check bad\">");
    print_fault_text(s.stop);
    out("</p>\n");
  }
  out("<p><a href=\"");
  print_replay_link(page.game, which);
  out("\">");
  out(H_L_REPLAY);
  out("</a></p>\n</section>\n");
}

void print_games(const ListPage& page) {
  bool any = false;
  for (int which = 0; which <= MAX_ARCHIVE; ++which) {
    const LogOpening& opening = page.logs[which];
    // Missing or failed to open, the log is passed over: with only 0 and 2 open, the page shows
    // game-0 and then game-2.
    if (opening.error) continue;
    const int range = page.snapshot->mine_range;
    // The snapshot's names belong to the current game, so an archive is summarized without them.
    print_summary(page, which,
                  which == 0 ? summarize_game(opening.log, range, page.snapshot->names)
                             : summarize_archive(opening.log, range));
    any = true;
  }
  if (!any) {
    out("<p>");
    out(H_L_NO_GAMES);
    out("</p>\n");
  }
}

// The lambdas in the table capture nothing, so they convert to this plain function pointer and the
// table can be constexpr.
struct ListPlaceholder {
  std::string_view name;
  void (*print)(const ListPage& page);
};

constexpr ListPlaceholder LIST_PLACEHOLDERS[] = {
    {"game", [](const ListPage& p) { out_decimal(p.game); }},
    {"reload", [](const ListPage& p) { print_reload_link(static_cast<int>(p.game)); }},
    {"history", [](const ListPage& p) { print_list_link(p.game); }},
    {"games", print_games},
};

}  // namespace

void history_list_page(uint32_t game) {
  GameSnapshot snapshot;
  if (const StoreError e = open_game_snapshot(game, snapshot)) history_store_error_page(e, H_NO_GAME, game);
  // Every log by its name while the lock holds them still; they are opened
  // only for a page that is sent.
  PageValidator validator;
  start_page_validator(validator);
  validator.add(snapshot.identity);
  validator.add_path(log_file_name(game).c_str());
  // An archive that does not exist still goes into the hash as absent, so one that appears later
  // changes the tag.
  for (int which = 1; which <= MAX_ARCHIVE; ++which) validator.add_path(log_archive_name(game, which).c_str());
  validator.add_path("h_list.html", true);
  const bool not_modified = client_copy_current(validator);
  ListPage page{game, &snapshot, {}};
  for (int which = 0; which <= MAX_ARCHIVE && !not_modified; ++which) {
    page.logs[which] = open_game_log(game, which);
    // A log there but not opened leaves a page that a later request may not repeat.
    if (page.logs[which].error && !is_missing(page.logs[which].error)) validator.known = false;
  }
  // Printing still reads the names, mine_range and start_time through page.snapshot, so closing
  // must leave them readable.
  close_game_snapshot(snapshot);
  // This call must not return: with not_modified set no log was opened, and the code below would
  // print a page without games.
  if (not_modified) answer_not_modified(validator);
  print_history_page(
      "h_list.html", game,
      [&](std::string_view name) { return fill_placeholder(LIST_PLACEHOLDERS, name, page); }, &validator);
  for (LogOpening& opening : page.logs) close_game_log(opening.log);
}
