#pragma once
// The game settings that the creation form and the settings form share:
// reading them and storing them in the game.

#include <optional>
#include <string>
#include <string_view>

#include "account/start_date.h"

struct SettingsForm {
  std::string_view hp, mail;
  StartDate start;
  int end_time;      // hours
  double turn_time;  // minutes
  double next_time;  // minutes
  int maxplayer, mine, mine_range, mine_bonus;
};

SettingsForm read_settings_form();

// "最大人数は 20人までです。", the message for a player limit out of range.
std::string max_players_message();

// Where the creation and the settings change part ways in the checks that
// they share, run in one order after their password checks.
struct SettingsCheckRules {
  bool mail_syntax;             // creation checks the address's form; the change its length only
  int min_period;               // the least next_time (minutes) and end_time (hours)
  const char* next_time_range;  // their messages
  const char* end_time_range;
  const char* suffix;           // added to each message that lacks its full stop
};
// The message of the first shared check that the form fails.
std::optional<std::string> first_failed_settings_check(const SettingsForm& form,
                                                       const SettingsCheckRules& rules);

// Stores the checked form: start_time and next_start, the administrator's
// mail and name, hp, the turn, period, forced end and limits.
void apply_settings_form(const SettingsForm& form);
