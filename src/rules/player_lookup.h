#pragma once
// Look-ups in the loaded player table.

#include <string_view>

// Slot 1..player_count with that name / icon, or 0.
int find_player(std::string_view name);
int find_icon_owner(int icon);

// True when a name of the roster, the administrator's among them, has the
// skeleton of `name` (rules/text_checks.h): the two would read alike.
bool looks_like_a_roster_name(std::string_view name);
