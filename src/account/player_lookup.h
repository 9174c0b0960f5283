#pragma once
// Look-ups in the loaded player table.

#include <string_view>

// Slot 1..player_count with that name / icon, or 0.
int find_player(std::string_view name);
int find_icon_owner(int icon);
