/*
 * Linear scans of the loaded player table, where the lowest matching slot wins: names compare by
 * exact bytes in one and by skeleton in the other.
 */
#include "rules/player_lookup.h"

#include <algorithm>

#include "rules/text_checks.h"
#include "store/game_state.h"

int find_player(std::string_view name) {
  for (int slot = 1; slot <= registered_players(); ++slot) {
    if (field_text(player_table[slot].name) == name) return slot;
  }
  return 0;
}

int find_icon_owner(int icon) {
  for (int slot = 1; slot <= registered_players(); ++slot) {
    if (player_table[slot].icon == icon) return slot;
  }
  return 0;
}

bool looks_like_a_roster_name(std::string_view name) {
  const std::u32string skeleton = name_skeleton(name);
  const int last = std::min(registered_players(), MAX_PLAYERS);
  // Starts at slot 0, the administrator's, which the look-ups above leave out because 0 is their
  // answer for no match.
  for (int slot = 0; slot <= last; ++slot) {
    if (name_skeleton(field_text(player_table[slot].name)) == skeleton) return true;
  }
  return false;
}
