#include "account/create_game.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "rules/field_checks.h"
#include "rules/password.h"
#include "account/settings_form.h"
#include "rules/text_checks.h"
#include "rules/game_cycle.h"
#include "page/messages.h"
#include "page/output.h"
#include "page/template.h"
#include "io/time_text.h"
#include "request/form.h"
#include "store/game_file.h"
#include "store/game_state.h"

namespace {

constexpr uint32_t GAME = 1;  // the one game that the program creates

struct CreationForm {
  std::string_view pass1, pass2;
  SettingsForm settings;
};

constexpr SettingsCheckRules CREATION_RULES = {true, 1, NEXT_TIME_RANGE_CREATE,
                                               END_TIME_RANGE_CREATE, ""};

std::optional<std::string> first_failed_check(const CreationForm& f) {
  if (auto message = new_password_failure(f.pass1, f.pass2, {PASSWORD_MISMATCH})) return message;
  return first_failed_settings_check(f.settings, CREATION_RULES);
}

// A creation that ends before its first save leaves no data file behind.
// The file holds no game and is still locked when this runs at exit; a
// request waiting for it opens the name anew (store/game_file.h).
bool creation_saved = false;
void remove_unsaved_game_file() {
  if (!creation_saved) std::remove(game_file_name(GAME).c_str());
}

}  // namespace

void create_game() {
  const CreationForm form{text_field_bytes("pass1"), text_field_bytes("pass2"),
                          read_settings_form()};
  print_cgi_header();
  if (game_file_holds_game(GAME)) show_template_page("o_error.html", GAME, GAME_EXISTS);
  if (auto message = first_failed_check(form)) show_template_page("o_error2.html", GAME, *message);

  apply_settings_form(form.settings);
  scramble_password(player_table[0].password, form.pass1.data());
  game_header.state = STATE_CREATED;

  // Decided under the lock: of two creations at once only the first to
  // lock finds no game, and a file that holds none is taken over.
  GameFile file = open_game_file(GAME, GameFileMode::create);
  if (holds_game(file)) show_template_page("o_error.html", GAME, GAME_EXISTS);
  std::atexit(remove_unsaved_game_file);
  start_game(GAME, now_seconds());  // writes the log's start entry; its failure ends here
  save_game(file);
  close_game_file(file);
  creation_saved = true;

  char message[256];
  std::snprintf(message, sizeof message, GAME_CREATED_FORMAT, static_cast<int>(GAME));
  show_template_page("o_error.html", GAME, message);
}
