#include "account/game_settings.h"

#include <ctime>
#include <string>

#include "account/field_checks.h"
#include "account/password.h"
#include "account/settings_form.h"
#include "account/text_checks.h"
#include "page/local_time.h"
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

std::string stop(const char* message) { return std::string(message) + FULL_STOP; }

std::optional<std::string> first_failed_check(const EditForm& f) {
  const SettingsForm& s = f.settings;
  const bool new_password = !f.new_pass1.empty() || !f.new_pass2.empty();
  return first_failure({
      {!new_password || password_length_ok(f.new_pass1.size()), stop(PASSWORD_LENGTH)},
      {!new_password || !has_control_bytes(f.new_pass1), stop(PASSWORD_HAS_CONTROL)},
      {!new_password || password_scrambles_whole(f.new_pass1), PASSWORD_UNUSABLE},
      {!new_password || f.new_pass2 == f.new_pass1, stop(PASSWORD_MISMATCH)},
      {hp_fits(s.hp), stop(HP_TOO_LONG)},
      {!has_control_bytes(s.hp), stop(HP_HAS_CONTROL)},
      {mail_fits(s.mail), stop(MAIL_TOO_LONG)},
      {!has_control_bytes(s.mail), stop(MAIL_HAS_CONTROL)},
      {in_range(s.turn_time, 1, 10080), stop(TURN_TIME_RANGE)},
      {in_range(s.next_time, 2, 10080), stop(NEXT_TIME_RANGE_EDIT)},
      {in_range(s.end_time, 2, 10080), stop(END_TIME_RANGE_EDIT)},
      {in_range(s.maxplayer, 2, MAX_PLAYERS), max_players_message()},
      {in_range(s.mine, 2, 100), stop(MINE_COUNT_RANGE)},
      {in_range(s.mine_range, 1, 8), stop(MINE_RANGE_RANGE)},
      {in_range(s.mine_bonus, 1, 32), stop(MINE_BONUS_RANGE)},
      {valid_start_date(s.start), START_DATE_WRONG},
  });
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
  const std::string_view admin_pass = text_field("admin_pass");
  if (!valid_game_number(game)) show_template_page("o_error.html", game, PARAMETER_BAD);
  if (admin_pass.empty()) show_template_page("o_error2.html", game, PASSWORD_EMPTY);
  load_game_to_read(static_cast<uint32_t>(game));
  if (!password_matches(0, admin_pass.data()))
    show_template_page("o_error2.html", game, ADMIN_PASSWORD_WRONG);

  std::tm start{};
  local_time(game_header.start_time, start);
  print_template("o_admin_s.html", "admin_s", [game, &start](std::string_view name) {
    return fill_settings_form(name, game, start);
  });
}

void edit_settings() {
  const int game = form_int("log");
  const EditForm form{text_field("pass"), text_field("new_pass1"), text_field("new_pass2"),
                      read_settings_form()};
  print_cgi_header();
  // Any number is tried here: one without a data file ends in open's error.
  GameFile file = open_game_file(static_cast<uint32_t>(game), GameFileMode::update);
  load_game(file);
  if (!password_matches(0, form.pass.data()))
    show_template_page("o_error2.html", game, ADMIN_PASSWORD_WRONG);
  if (auto message = first_failed_check(form)) show_template_page("o_error2.html", game, *message);

  apply_settings_form(form.settings);
  if (!form.new_pass1.empty()) scramble_password(player_table[0].password, form.new_pass1.data());
  save_game(file);
  close_game_file(file);
  show_template_page("o_error.html", game, SETTINGS_CHANGED);
}
