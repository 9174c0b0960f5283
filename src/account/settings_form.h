#pragma once
// The game settings that the creation form and the settings form share:
// reading them and storing them in the game.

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

// Stores the checked form: start_time and next_start, the administrator's
// mail and name, hp, the turn, period, forced end and limits.
void apply_settings_form(const SettingsForm& form);
