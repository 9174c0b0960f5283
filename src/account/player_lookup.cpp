/*
 * Scans the occupied slots upward from 1, so the lowest match wins and 0, the administrator's
 * slot, can mean not found.
 */
#include "account/player_lookup.h"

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
