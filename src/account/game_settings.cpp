#include "account/game_settings.h"

#include <ctime>
#include <string>

#include "account/field_checks.h"
#include "account/password.h"
#include "account/password_tries.h"
#include "account/settings_form.h"
#include "account/text_checks.h"
#include "io/local_time.h"
#include "io/time_text.h"
#include "page/messages.h"
#include "page/output.h"
#include "page/template.h"
#include "request/form.h"
#include "store/game_file.h"
#include "store/game_state.h"

namespace {

struct EditForm {
  std::string_view pass, new_pass1, new_pass2;
  SettingsForm settings;
};

constexpr SettingsCheckRules EDIT_RULES = {false, 2, NEXT_TIME_RANGE_EDIT, END_TIME_RANGE_EDIT,
                                           FULL_STOP};

std::optional<std::string> first_failed_check(const EditForm& f) {
  const bool new_password = !f.new_pass1.empty() || !f.new_pass2.empty();
  if (new_password) {
    if (auto message = new_password_failure(f.new_pass1, f.new_pass2, {PASSWORD_MISMATCH, FULL_STOP}))
      return message;
  }
  return first_failed_settings_check(f.settings, EDIT_RULES);
}

// The settings form's placeholders; false for a name it does not know.
bool fill_settings_form(std::string_view name, int game, const std::tm& start) {
  struct Number {
    const char* name;
    int value;
  };
  const Number numbers[] = {
      {"end_time", game_header.end_seconds / 3600},
      {"turn_time", game_header.turn_seconds / 60},
      {"nextgame", game_header.restart_seconds / 60},
      {"plimit", game_header.max_players},
      {"mine", game_header.mine_count},
      {"mine_range", game_header.mine_range},
      {"mine_bonus", game_header.mine_bonus},
      {"yy", start.tm_year + 1900},
      {"md", start.tm_mon + 1},
      {"dd", start.tm_mday},
      {"hh", start.tm_hour},
      {"mm", start.tm_min},
  };
  // hp and mail stand inside value="..." of the template's inputs.
  if (name == "hp") {
    out_html_attr(field_text(game_header.hp));
  } else if (name == "mail") {
    out_html_attr(field_text(player_table[0].mail));
  } else if (name == "log") {
    print_log_field(game);
  } else if (const Number* n = find_placeholder(numbers, name)) {
    out_decimal(n->value);
  } else {
    return false;
  }
  return true;
}

}  // namespace

void settings_form_page() {
  print_cgi_header();
  const int game = form_int("log");
  const std::string_view admin_pass = text_field_bytes("admin_pass");
  if (!valid_game_number(game)) show_template_page("o_error.html", game, PARAMETER_BAD);
  if (admin_pass.empty()) show_template_page("o_error2.html", game, PASSWORD_EMPTY);
  // Opened to update, not only to read: a wrong password is counted.
  GameFile file = open_game_file(static_cast<uint32_t>(game), GameFileMode::update);
  load_game(file);
  require_password(file, 0, admin_pass, now_seconds(), game, ADMIN_PASSWORD_WRONG);
  close_game_file(file);

  std::tm start{};
  local_time(game_header.start_time, start);
  print_template("o_admin_s.html", "admin_s", [game, &start](std::string_view name) {
    return fill_settings_form(name, game, start);
  });
}

void edit_settings() {
  const int game = form_int("log");
  const EditForm form{text_field_bytes("pass"), text_field_bytes("new_pass1"),
                      text_field_bytes("new_pass2"), read_settings_form()};
  print_cgi_header();
  // Any number is tried here: one without a data file ends in open's error.
  GameFile file = open_game_file(static_cast<uint32_t>(game), GameFileMode::update);
  load_game(file);
  require_password(file, 0, form.pass, now_seconds(), game, ADMIN_PASSWORD_WRONG);
  if (auto message = first_failed_check(form)) show_template_page("o_error2.html", game, *message);

  apply_settings_form(form.settings);
  if (!form.new_pass1.empty()) scramble_password(player_table[0].password, form.new_pass1.data());
  save_game(file);
  close_game_file(file);
  show_template_page("o_error.html", game, SETTINGS_CHANGED);
}
