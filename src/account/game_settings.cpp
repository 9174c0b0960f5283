/*
 * Shows the administrator the current settings of a game and stores the changed ones. Both
 * requests open the game's file for update, load it into the globals game_header and player_table,
 * and check the password of slot 0 before going further. The form page then closes the file and
 * prints from the loaded globals. The edit request keeps the file open while it checks the form,
 * changes the globals and saves them.
 */
#include "account/game_settings.h"

#include <ctime>
#include <string>

#include "rules/field_checks.h"
#include "rules/password.h"
#include "rules/password_tries.h"
#include "account/settings_form.h"
#include "rules/text_checks.h"
#include "io/local_time.h"
#include "io/time_text.h"
#include "page/messages.h"
#include "page/output.h"
#include "page/template.h"
#include "request/client_host.h"
#include "request/form.h"
#include "store/game_file.h"
#include "store/game_state.h"

namespace {

// The views own no bytes, so the request's field data must outlive the form.
struct EditForm {
  std::string_view pass, new_pass1, new_pass2;
  SettingsForm settings;
};

constexpr SettingsCheckRules EDIT_RULES = {false, 2, NEXT_TIME_RANGE_EDIT, END_TIME_RANGE_EDIT,
                                           FULL_STOP};

std::optional<std::string> first_failed_check(const EditForm& f) {
  // One filled field is enough to ask for a change: an empty new_pass1 with "abcd" in new_pass2
  // still goes to new_password_failure. Only two empty fields skip the password checks.
  const bool new_password = !f.new_pass1.empty() || !f.new_pass2.empty();
  if (new_password) {
    if (auto message = new_password_failure(f.new_pass1, f.new_pass2, {PASSWORD_MISMATCH, FULL_STOP}))
      return message;
  }
  return first_failed_settings_check(f.settings, EDIT_RULES);
}

// What the placeholders need beyond the globals. tm_year counts from 1900 and tm_mon from 0, so
// the table adds 1900 and 1 when printing: a tm_mon of 0 prints as 1.
struct SettingsPage {
  int game;
  std::tm start;  // start_time in local time
};

struct Placeholder {
  std::string_view name;
  void (*print)(const SettingsPage& page);
};

// The placeholders of "o_admin_s.html"; any other name prints back in braces.
constexpr Placeholder SETTINGS_PLACEHOLDERS[] = {
    {"log", [](const SettingsPage& p) { print_log_field(p.game); }},
    // hp and mail stand inside value="..." of the template's inputs.
    {"hp", [](const SettingsPage&) { out_html_attr(field_text(game_header.hp)); }},
    {"mail", [](const SettingsPage&) { out_html_attr(field_text(player_table[0].mail)); }},
    {"end_time", [](const SettingsPage&) { out_decimal(game_header.end_seconds / 3600); }},
    {"turn_time", [](const SettingsPage&) { out_decimal(game_header.turn_seconds / 60); }},
    {"nextgame", [](const SettingsPage&) { out_decimal(game_header.restart_seconds / 60); }},
    {"plimit", [](const SettingsPage&) { out_decimal(game_header.max_players); }},
    {"mine", [](const SettingsPage&) { out_decimal(game_header.mine_count); }},
    {"mine_range", [](const SettingsPage&) { out_decimal(game_header.mine_range); }},
    {"mine_bonus", [](const SettingsPage&) { out_decimal(game_header.mine_bonus); }},
    {"yy", [](const SettingsPage& p) { out_decimal(p.start.tm_year + 1900); }},
    {"md", [](const SettingsPage& p) { out_decimal(p.start.tm_mon + 1); }},
    {"dd", [](const SettingsPage& p) { out_decimal(p.start.tm_mday); }},
    {"hh", [](const SettingsPage& p) { out_decimal(p.start.tm_hour); }},
    {"mm", [](const SettingsPage& p) { out_decimal(p.start.tm_min); }},
};

}  // namespace

void settings_form_page() {
  print_cgi_header();
  const int game = form_int("log");
  const std::string_view admin_pass = text_field_bytes("admin_pass");
  // show_template_page ends the request, so a refused number never reaches the cast to uint32_t
  // below.
  if (!valid_game_number(game)) show_template_page("o_error.html", game, PARAMETER_BAD);
  if (admin_pass.empty()) show_template_page("o_error2.html", game, PASSWORD_EMPTY);
  client_host();  // before the lock: a reverse lookup takes the resolver's time
  // Opened to update, not only to read: a wrong password is counted.
  GameFile file = open_game_file(static_cast<uint32_t>(game), GameFileMode::update);
  load_game(file);
  require_password(file, 0, admin_pass, now_seconds(), game, ADMIN_PASSWORD_WRONG);
  // Printing needs only the loaded globals, so the lock is given up before the page goes out.
  close_game_file(file);

  SettingsPage page{game, {}};
  local_time(game_header.start_time, page.start);
  // Stored seconds print as whole hours or minutes with the remainder dropped: 5400 prints as 90
  // for turn_time but as 1 for end_time.
  print_template("o_admin_s.html", "admin_s", [&page](std::string_view name) {
    return fill_placeholder(SETTINGS_PLACEHOLDERS, name, page);
  });
}

void edit_settings() {
  const int game = form_int("log");
  const EditForm form{text_field_bytes("pass"), text_field_bytes("new_pass1"),
                      text_field_bytes("new_pass2"), read_settings_form()};
  print_cgi_header();
  client_host();  // before the lock: a reverse lookup takes the resolver's time
  // Any number is tried here: one without a data file ends in open's error.
  GameFile file = open_game_file(static_cast<uint32_t>(game), GameFileMode::update);
  load_game(file);
  // Checked before the other fields, so that their messages are seen only by someone who knows the
  // password.
  require_password(file, 0, form.pass, now_seconds(), game, ADMIN_PASSWORD_WRONG);
  // A refusal must come before the first change to the loaded game; the request ends here with
  // nothing applied or saved.
  if (auto message = first_failed_check(form)) show_template_page("o_error2.html", game, *message);

  apply_settings_form(form.settings);
  // An empty first field leaves the stored administrator's password as it is.
  if (!form.new_pass1.empty()) scramble_password(player_table[0].password, form.new_pass1.data());
  // The lock has been held since before the load, so this save cannot overwrite another request's
  // update made in between.
  save_game(file);
  close_game_file(file);
  show_template_page("o_error.html", game, SETTINGS_CHANGED);
}
