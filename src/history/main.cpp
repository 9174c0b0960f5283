// history.cgi: the game's past games from its logs, a list and a replay.
// One process per GET request, beside game.cgi in the same directory; it
// loads the game's data file and opens its logs under the data file's
// shared lock, reads the logs and makes the page after letting it go, and
// writes nothing.

#include <cstdlib>
#include <string>

#include "history/history_messages.h"
#include "history/history_page.h"
#include "history/history_request.h"
#include "history/list_page.h"
#include "history/replay_page.h"
#include "io/operator_line.h"
#include "io/standard_descriptors.h"
#include "request/form.h"
#include "request/request_body.h"
#include "store/file_lock.h"

int main() {
  if (!open_standard_descriptors()) return 1;
  set_operator_program("history.cgi");
#ifdef GAME_LOCK_WAIT_MS
  lock_wait_ms = GAME_LOCK_WAIT_MS;  // a test build's
#endif
  const char* method = std::getenv("REQUEST_METHOD");
  const std::string_view m = method == nullptr ? "" : method;
  // The request is the query string alone. A body, of any method, is read
  // and thrown away before the answer, so that the server sends the page whole.
  discard_request_body();
  const char* query = std::getenv("QUERY_STRING");
  static std::string text = query == nullptr ? "" : query;
  form_field_count = split_form(text.data(), &form_fields);
  ParsedRequest p = parse_history_request(m, form_fields, form_field_count);
  switch (p.fault) {
    case RequestFault::none: break;
    case RequestFault::bad_method: history_error_page(405, H_BAD_METHOD, 1);
    case RequestFault::bad_parameter: history_error_page(400, H_BAD_PARAMETER, 1);
    case RequestFault::no_game_number: history_error_page(404, H_NO_GAME, 1);
    case RequestFault::no_archive: history_error_page(404, H_NO_ARCHIVE, p.request.log);
  }
  set_operator_game(p.request.log);
  if (p.request.game)
    history_replay_page(p.request.log, *p.request.game, p.request.move);
  else
    history_list_page(p.request.log);
  return 0;
}
