/*
 * Prints the history's headers, its full pages and the pieces of text that template placeholders
 * ask for. A status can only be sent ahead of the body, so print_history_page reads its template
 * before it prints any header and can still switch to an error page. The 304 answer and the error
 * pages flush the output and end the process, so nothing after a call to them runs. Names and
 * comments go out through the isolating helpers, which also escape them for their place as player
 * text.
 */
#include "history/history_page.h"

#include <algorithm>
#include <cstdlib>

#include "history/history_messages.h"
#include "io/operator_line.h"
#include "io/time_text.h"
#include "request/http_date.h"
#include "page/output.h"
#include "page/template.h"

namespace {

void print_validator_headers(const PageValidator& v) {
  out("ETag: ");
  out(entity_tag(v));
  out("\n");
  // HTTP dates count whole seconds, so two changes within one second would carry the same date.
  // The tag has no such limit and goes out regardless.
  if (last_modified_settled(v, now_seconds())) {
    out("Last-Modified: ");
    out(http_date_text(v.newest));
    out("\n");
  }
  out("Cache-Control: private, no-cache\n");
}

}  // namespace

bool client_copy_current(const PageValidator& v, bool by_tag_only) {
  // A stale copy fails in both modes and a matching tag passes in both; a copy judged current by
  // other means passes only when by_tag_only is false.
  const ClientCopy copy = client_copy(v, now_seconds());
  return by_tag_only ? copy == ClientCopy::same_tag : copy != ClientCopy::stale;
}

void answer_not_modified(const PageValidator& v) {
  out("Status: 304 Not Modified\n");
  print_validator_headers(v);
  // The empty line ends the header block; a 304 has no body, so no Content-type is sent.
  out("\n");
  out_flush();
  std::exit(0);
}

void print_history_header(int status, const PageValidator* validator) {
  switch (status) {
    // A CGI response without a Status line counts as 200.
    case 200: break;
    case 400: out("Status: 400 Bad Request\n"); break;
    case 404: out("Status: 404 Not Found\n"); break;
    case 405: out("Status: 405 Method Not Allowed\nAllow: GET, HEAD\n"); break;
    case 413: out("Status: 413 Content Too Large\n"); break;
    case 500: out("Status: 500 Internal Server Error\n"); break;
    // Any status without a case of its own goes out as 503, so a new one must be added above.
    default: out("Status: 503 Service Unavailable\n"); break;
  }
  if (validator != nullptr && validator->known) print_validator_headers(*validator);
  // Must come last: its second newline closes the header block, and whatever is printed after it
  // belongs to the page.
  out("Content-type: text/html; charset=EUC-JP\n\n");
}

namespace {

struct ErrorPage {
  int status;
  std::string_view message;
  uint32_t game;
};

struct ErrorPlaceholder {
  std::string_view name;
  void (*print)(const ErrorPage& page);
};

// The lambdas capture nothing, which lets them convert to the plain function pointer; what they
// print comes from the ErrorPage handed in. BARE_ERROR_PAGE draws on the same names, so renaming
// one here affects it as well as h_error.html.
constexpr ErrorPlaceholder ERROR_PLACEHOLDERS[] = {
    {"status", [](const ErrorPage& p) { out_decimal(p.status); }},
    {"message", [](const ErrorPage& p) { out(p.message); }},  // a fixed text of ours
    {"history", [](const ErrorPage& p) { print_list_link(p.game); }},
    {"reload", [](const ErrorPage& p) { print_reload_link(static_cast<int>(p.game)); }},
};

// The error page that stands in for h_error.html when that cannot be read,
// so that even then the visitor gets a page with the status and the message.
constexpr char BARE_ERROR_PAGE[] =
    "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">\n"
    "<title>{status}</title>\n</head>\n<body>\n<p role=\"alert\">{message}</p>\n"
    "<p><a href=\"{history}\">history</a></p>\n</body>\n</html>\n";

}  // namespace

void history_error_page(int status, std::string_view message, uint32_t game) {
  std::string text;
  const int error = read_template("h_error.html", text);
  if (error != 0) write_operator_line("h_error.html", error);
  print_history_header(status);
  // Game 0 is replaced by 1, so that the page's links name a game.
  const ErrorPage page{status, message, game == 0 ? 1 : game};
  print_template_text(error == 0 ? std::string_view(text) : BARE_ERROR_PAGE, [&](std::string_view name) {
    return fill_placeholder(ERROR_PLACEHOLDERS, name, page);
  });
  out_flush();
  std::exit(0);
}

void history_store_error_page(const StoreError& e, std::string_view missing_message, uint32_t game) {
  // Does not return for a missing file, so the operator line below is written for the other
  // failures only.
  if (is_missing(e)) history_error_page(404, missing_message, game);
  write_operator_line(store_step_text(e.step), e.error);
  history_error_page(e.step == StoreStep::game_data_lock ? 503 : 500, H_LOG_UNREADABLE, game);
}

void print_history_page(const char* path, uint32_t game, const PlaceholderFill& fill,
                        const PageValidator* validator) {
  std::string text;
  if (const int error = read_template(path, text); error != 0) {
    write_operator_line(path, error);
    // Ends the process, so the code below runs only with a template that was read.
    history_error_page(500, H_PAGE_UNAVAILABLE, game);
  }
  print_history_header(200, validator);
  print_template_text(text, fill);
}

void print_list_link(uint32_t game) {
  out("history.cgi?log=");
  out_decimal(game);
}

// Game 3, archive 2 and step 15 give log=3, game=2 and move=15. A step of 0 or less leaves move
// out. The separators are written as character references because the link stands in HTML.
void print_replay_link(uint32_t game, int which, long long step) {
  print_list_link(game);
  out("&amp;game=");
  out_decimal(which);
  if (step > 0) {
    out("&amp;move=");
    out_decimal(step);
  }
}

// The entry's number is not among the kept fields, so view() cannot give it back; a caller that
// needs it must keep it separately.
void KeptEntry::keep(const LogEntry& e) {
  kind = e.kind;
  time = e.time;
  mover = e.mover;
  owner = e.owner;
  comment = e.comment;
  x = e.x;
  y = e.y;
  count = e.count;
}

LogEntry KeptEntry::view() const {
  LogEntry e;
  e.kind = kind;
  e.time = time;
  e.mover = mover;
  e.owner = owner;
  e.comment = comment;
  e.x = x;
  e.y = y;
  e.count = count;
  return e;
}

namespace {

// The log entry counts cells from 0 and the page from 1: x 0 and y 4 print as (1,5).
void print_cell_name(const LogEntry& e) {
  out(" (");
  out_decimal(e.x + 1);
  out(",");
  out_decimal(e.y + 1);
  out(") ");
}

}  // namespace

void print_isolated_text(std::string_view text) {
  out("<bdi>");
  out_player_text(text);
  out("</bdi>");
}

void print_isolated_attr_text(std::string_view text) {
  out("&#x2068;");
  out_player_text(text);
  out("&#x2069;");
}

namespace {

void print_reading_names(const std::vector<std::string>& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out(H_READINGS_OR);
    print_isolated_text(names[i]);
  }
}

}  // namespace

void print_readings_note(const std::vector<std::string>& names) {
  out(" <span class=\"readings-note\">");
  out(H_NOTE_READINGS);
  print_reading_names(names);
  out(H_NOTE_TAKEN);
  out("</span>");
}

void print_entry_text(const LogEntry& e) {
  if (e.kind == EntryKind::start) {
    print_isolated_text(e.time);  // the log's own text, whatever it holds
  } else {
    out_html_txt(e.time);
  }
  // Start and end entries finish here, without mover, cell or comment. An empty time also drops
  // the space, so the wording does not begin with a blank.
  if (e.kind == EntryKind::start || e.kind == EntryKind::end) {
    if (!e.time.empty()) out(" ");
    out(e.kind == EntryKind::start ? H_START : H_END);
    return;
  }
  out(" ");
  print_isolated_text(e.mover);
  // This kind is worded completely here, without a cell, and falls through to the default of the
  // switch below. Every other move names its cell first and gets its wording there.
  if (e.kind == EntryKind::lay_mine) {
    out(" ");
    out(H_LAY_MINE);
  } else {
    print_cell_name(e);
  }
  switch (e.kind) {
    case EntryKind::claim:
      out(H_CLAIM);
      out_decimal(e.count);
      break;
    case EntryKind::claim_own_mine: out(H_SELF_BLAST); break;
    case EntryKind::claim_mine:
      print_isolated_text(e.owner);
      out(H_MINE_OF);
      break;
    case EntryKind::lay_on_own_mine: out(H_LAY_SELF_BLAST); break;
    case EntryKind::lay_on_mine:
      out(H_LAY_ON_MINE);
      print_isolated_text(e.owner);
      out(H_MINE_OF);
      break;
    default: break;
  }
  // The brackets are given as EUC-JP bytes, matching the charset that print_history_header
  // declares.
  out(" \xa1\xd6");  // 「
  print_isolated_text(e.comment);
  out("\xa1\xd7");  // 」
}

void print_fault_text(const ReplayStop& stop) {
  out_decimal(static_cast<long long>(stop.entry));
  out(H_STOPPED_AT);
  switch (stop.fault) {
    case ReplayFault::damaged:
      // The kind of damage is looked at only under this fault; a kind without a wording of its own
      // gets the general one.
      out(stop.damage == DamageKind::line_too_long ? H_F_LINE_TOO_LONG
          : stop.damage == DamageKind::cut_short   ? H_F_CUT_SHORT
                                              : H_F_DAMAGED);
      break;
    case ReplayFault::no_start: out(H_F_NO_START); break;
    case ReplayFault::second_start: out(H_F_SECOND_START); break;
    case ReplayFault::after_end: out(H_F_AFTER_END); break;
    case ReplayFault::unknown_owner: out(H_F_UNKNOWN_OWNER); break;
    case ReplayFault::owner_is_mover: out(H_F_OWNER_IS_MOVER); break;
    case ReplayFault::not_claimable: out(H_F_NOT_CLAIMABLE); break;
    case ReplayFault::not_minable: out(H_F_NOT_MINABLE); break;
    case ReplayFault::no_own_cell: out(H_F_NO_OWN_CELL); break;
    case ReplayFault::count_differs:
      out(H_F_COUNT_DIFFERS);
      out_decimal(stop.replayed_count);
      break;
    case ReplayFault::too_many_players: out(H_F_TOO_MANY); break;
    case ReplayFault::two_readings:
      out(H_F_TWO_READINGS);
      print_reading_names(stop.names);
      out(H_READINGS_END);
      break;
    // The entry number and the lead-in are already printed by now, so call this only for a replay
    // that did stop.
    case ReplayFault::none: break;
  }
}

void print_winners(const std::vector<std::string>& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out(H_WINNER_SEPARATOR);
    print_isolated_text(names[i]);
  }
}

std::vector<Standing> standings(const std::vector<std::string>& names, const std::vector<int>& icons,
                                const std::vector<int>& cells) {
  std::vector<Standing> s;
  // The three lists run in parallel by index; a name beyond the end of icons or cells gets 0 for
  // it.
  for (std::size_t i = 0; i < names.size(); ++i)
    s.push_back({names[i], i < icons.size() ? icons[i] : 0, i < cells.size() ? cells[i] : 0});
  // The sort has to be stable, as it compares only cells and must leave equal players in the order
  // of names.
  std::stable_sort(s.begin(), s.end(), [](const Standing& a, const Standing& b) { return a.cells > b.cells; });
  // Counts of 9, 7, 7 and 3 get places 1, 2, 2 and 4: a tie copies the place before it, and the
  // next lower count takes its own position, so place 3 is skipped.
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i].place = i > 0 && s[i].cells == s[i - 1].cells ? s[i - 1].place : static_cast<int>(i) + 1;
  return s;
}

void print_game_title(int which) {
  // Numbered as in open_game_log: 0 is the current log, anything else an archive.
  if (which == 0) {
    out(H_CURRENT_GAME);
  } else {
    out_decimal(which);
    out(H_L_ARCHIVE_SUFFIX);
  }
}

void print_image_path(int image) {
  out("gifs/");
  out_decimal(image, 2);
  out(".gif");
}
