/*
 * Composes the log text of a move in two stages. move_log_context gathers what every entry shows,
 * and move_entry sets it into the wording of the event, adding a capture count or an owner's name
 * only where that wording asks for one.
 */
#include "game/move_log.h"

#include <string_view>

#include "io/decimal_text.h"
#include "page/html_escape.h"
#include "io/time_text.h"
#include "request/client_host.h"
#include "store/game_state.h"
#include "store/log_format.h"

namespace {

std::string number_text(long long n) { return decimal_text(n, log_format::NUMBER_DIGITS); }

}  // namespace

std::string log_host_text(std::string_view host) {
  std::string text;
  for (char c : host) {
    std::string piece = html_txt(std::string_view(&c, 1));
    // Escaping byte by byte lets the cut fall between whole pieces: with 253 bytes held, a
    // four-byte entity is dropped and the text ends at 253.
    if (text.size() + piece.size() > LOG_HOST_MAX) break;
    text += piece;
  }
  return text;
}

MoveLogContext move_log_context(int64_t now, int x, int y, int slot, std::string_view comment) {
  MoveLogContext m;
  m.time = local_time_text(now, LOG_TIME);
  // Undoes the subtraction in turn_command: a 7 typed in the form is 6 here and 7 in the log.
  m.x = static_cast<unsigned>(x + 1);
  m.y = static_cast<unsigned>(y + 1);
  m.host = log_host_text(client_host());
  m.mover = field_text(player_table[slot].name);
  m.comment = comment;
  return m;
}

std::string move_entry(MoveEvent event, const MoveLogContext& m, const MoveDetail& detail) {
  using namespace log_format;
  const MoveWording& w = wording(event);
  std::string entry = "\n" + m.time + " ";
  if (w.names_cell)
    entry.append(CELL_X).append(number_text(m.x)).append(CELL_Y).append(number_text(m.y)).append(" ");
  entry.append(w.lead);
  if (w.detail == Detail::count) entry.append(number_text(detail.captured));
  if (w.detail == Detail::owner) entry.append(detail.owner);
  entry.append(w.trail).append(HOST_MARK).append(m.host).append("\n");
  entry.append(m.mover).append(OPEN_QUOTE).append(m.comment).append(CLOSE_QUOTE);
  return entry;
}
