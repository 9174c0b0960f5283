// game.cgi: one process per HTTP request. Decode the form, look at the first
// field alone, run one handler, exit.

#include <cstring>

#include "account/create_game.h"
#include "account/game_settings.h"
#include "account/registration.h"
#include "account/reminder.h"
#include "game/turn_command.h"
#include "game/view_page.h"
#include "io/operator_line.h"
#include "io/standard_descriptors.h"
#include "page/diagnostic_pages.h"
#include "request/form.h"
#include "store/file_lock.h"

namespace {

struct ModeRow {
  const char* value;
  void (*handler)();
};

// Tried in this order against the value of a first field named "mode".
constexpr ModeRow MODE_TABLE[] = {
    {"create", create_game},
    {"edit", edit_settings},
    {"new_user", register_player},
    {"game", turn_command},
    {"user_s", registration_form_page},
    {"admin_s", settings_form_page},
    {"rq_pass_s", reminder_form_page},
    {"rq_pass", send_password_reminder},
};

}  // namespace

int main() {
  if (!open_standard_descriptors()) return 1;
  set_operator_program("game.cgi");
#ifdef GAME_LOCK_WAIT_MS
  lock_wait_ms = GAME_LOCK_WAIT_MS;  // a test build's
#endif
  form_field_count = read_form(&form_fields);
  if (form_field_count == 0) {
    environment_dump_page();
    return 0;
  }
  // Named in the error log line of a failure before any game file is opened.
  if (const int game = form_int("log"); game > 0) set_operator_game(static_cast<uint32_t>(game));
  const FormField& first = form_fields[0];
  if (std::strcmp(first.name, "log") == 0) {
    view_page();
    return 0;
  }
  if (std::strcmp(first.name, "mode") == 0) {
    for (const ModeRow& row : MODE_TABLE) {
      if (std::strcmp(first.value, row.value) == 0) {
        row.handler();
        return 0;
      }
    }
  }
  form_dump_page();
  return 0;
}
