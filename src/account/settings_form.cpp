/*
 * Takes the shared game settings from the submitted form to the loaded game. read_settings_form
 * collects the raw values, first_failed_settings_check judges them, and apply_settings_form writes
 * them to game_header and to slot 0 of player_table. The check has to come before the store, which
 * converts to 32-bit seconds without testing anything itself. Saving is left to the caller.
 */
#include "account/settings_form.h"

#include <cstdio>

#include "rules/field_checks.h"
#include "rules/text_checks.h"
#include "page/messages.h"
#include "request/form.h"
#include "store/game_state.h"

namespace {

constexpr int SECONDS_PER_MINUTE = 60;
constexpr int SECONDS_PER_HOUR = 3600;

// Minutes from a form become whole seconds, cut toward zero.
int32_t minutes_to_seconds(double minutes) {
  // Cut, not rounded: 1.5 minutes gives 90 seconds, and 1.01 minutes (60.6 seconds) gives 60.
  return static_cast<int32_t>(minutes * SECONDS_PER_MINUTE);
}

}  // namespace

// hp and mail are views, not copies: the result is good only as long as the form text behind them.
SettingsForm read_settings_form() {
  SettingsForm f;
  f.hp = text_field("hp");
  f.mail = text_field("mail");
  f.start = {form_int("yy"), form_int("md"), form_int("dd"), form_int("hh"), form_int("mm")};
  f.end_time = form_int("end_time");
  f.turn_time = form_real("turn_time");
  f.next_time = form_real("next_time");
  f.maxplayer = form_int("maxplayer");
  f.mine = form_int("mine");
  f.mine_range = form_int("mine_range");
  f.mine_bonus = form_int("mine_bonus");
  return f;
}

std::string max_players_message() {
  char text[64];
  std::snprintf(text, sizeof text, MAX_PLAYERS_FORMAT, MAX_PLAYERS);
  return text;
}

void apply_settings_form(const SettingsForm& f) {
  game_header.start_time = game_header.next_start = start_date_time(f.start);
  set_field_text(player_table[0].mail, f.mail);
  set_field_text(player_table[0].name, "Administrator");
  set_field_text(game_header.hp, f.hp);
  // The checks bound every value, so each product fits 32 bits.
  game_header.turn_seconds = minutes_to_seconds(f.turn_time);
  game_header.restart_seconds = minutes_to_seconds(f.next_time);
  // The longest accepted end_time, 10080 hours, gives 36,288,000 seconds.
  game_header.end_seconds = f.end_time * SECONDS_PER_HOUR;
  game_header.max_players = f.maxplayer;
  game_header.mine_count = f.mine;
  game_header.mine_range = f.mine_range;
  game_header.mine_bonus = f.mine_bonus;
}

std::optional<std::string> first_failed_settings_check(const SettingsForm& s,
                                                       const SettingsCheckRules& r) {
  auto worded = [&r](const char* message) { return std::string(message) + r.suffix; };
  // All rows are evaluated before first_failure is entered, so no check may count on an earlier
  // one having passed; the order only decides which message is reported. The player limit and
  // start date messages go in without the suffix.
  return first_failure({
      {hp_fits(s.hp), worded(HP_TOO_LONG)},
      {!has_control_bytes(s.hp), worded(HP_HAS_CONTROL)},
      {!has_format_characters(s.hp), worded(HP_HAS_FORMAT)},
      {valid_home_page(s.hp), worded(HP_NOT_WEB_ADDRESS)},
      {mail_fits(s.mail), worded(MAIL_TOO_LONG)},
      {!has_control_bytes(s.mail), worded(MAIL_HAS_CONTROL)},
      {!has_format_characters(s.mail), worded(MAIL_HAS_FORMAT)},
      {!r.mail_syntax || valid_mail(s.mail), worded(MAIL_INVALID)},
      {in_range(s.turn_time, 1, 10080), worded(TURN_TIME_RANGE)},
      {in_range(s.next_time, r.min_period, 10080), worded(r.next_time_range)},
      {in_range(s.end_time, r.min_period, 10080), worded(r.end_time_range)},
      {in_range(s.maxplayer, 2, MAX_PLAYERS), max_players_message()},
      {in_range(s.mine, 2, 100), worded(MINE_COUNT_RANGE)},
      {in_range(s.mine_range, 1, 8), worded(MINE_RANGE_RANGE)},
      {in_range(s.mine_bonus, 1, 32), worded(MINE_BONUS_RANGE)},
      {valid_start_date(s.start), START_DATE_WRONG},
  });
}
