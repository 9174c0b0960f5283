#include "history/game_snapshot.h"

#include <cstring>

StoreError open_game_snapshot(uint32_t game, GameSnapshot& s) {
  if (const StoreError e = try_open_game_file(game, GameFileMode::read, s.file)) return e;
  reset_game_state();
  const StoreError e = try_load_game(s.file);
  std::memset(s.file.on_disk, 0, sizeof s.file.on_disk);  // the history keeps no copy of it
  if (e) {
    close_game_file(s.file);
    reset_game_state();
    return e;
  }
  std::memcpy(s.board, game_header.map, sizeof s.board);
  for (int slot = 1; slot <= registered_players(); ++slot) {
    s.names.emplace_back(field_text(player_table[slot].name));
    s.icons.push_back(player_table[slot].icon);
  }
  s.mine_range = game_header.mine_range;
  s.start_time = game_header.start_time;
  reset_game_state();  // nothing of the players stays in memory
  return {};
}

void close_game_snapshot(GameSnapshot& s) { close_game_file(s.file); }

std::vector<int> icons_for(const std::vector<std::string>& names, const GameSnapshot& s,
                           bool from_file) {
  std::vector<int> icons(names.size(), 0);
  bool taken[MAX_PLAYERS + 1] = {};
  for (std::size_t i = 0; from_file && i < names.size(); ++i) {
    for (std::size_t j = 0; j < s.names.size(); ++j) {
      const int icon = s.icons[j];
      if (s.names[j] == names[i] && icon >= 1 && icon <= MAX_PLAYERS && !taken[icon]) {
        icons[i] = icon;
        taken[icon] = true;
      }
    }
  }
  int next = 1;
  for (int& icon : icons) {
    if (icon != 0) continue;
    while (next <= MAX_PLAYERS && taken[next]) ++next;
    icon = next <= MAX_PLAYERS ? next++ : 0;
  }
  return icons;
}
