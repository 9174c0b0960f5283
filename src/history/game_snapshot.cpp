/*
 * Copies what the history needs out of a locked data file. The load passes through the
 * process-wide game_header and player_table, which are cleared again before open_game_snapshot
 * returns, so later code must work from the copy. A successful open keeps the lock until
 * close_game_snapshot; a failed load closes the file itself. Later, icons_for matches the copied
 * names against those of a replay.
 */
#include "history/game_snapshot.h"

#include <sys/stat.h>

#include <cstring>

namespace {

// The arrays go in at their full size and player_table with its unused slots, so a change to any
// of those bytes changes the identity.
void add_game_contents(PageValidator& v) {
  const GameHeader& h = game_header;
  v.add_bytes({h.hp, sizeof h.hp});
  v.add_bytes({reinterpret_cast<const char*>(h.map), sizeof h.map});
  for (const int32_t n : {h.turn_seconds, h.last_update, h.start_time, h.end_seconds, h.restart_seconds,
                          h.next_start, h.player_count, h.max_players, h.mine_count, h.mine_range,
                          h.mine_bonus, h.state})
    v.add_number(n);
  for (const PlayerRecord& p : player_table) {
    v.add_bytes({p.name, sizeof p.name});
    v.add_bytes({p.comment, sizeof p.comment});
    for (const int32_t n : {p.icon, p.score, p.last_turn, p.next_turn, p.mines_left, p.mines_buried})
      v.add_number(n);
  }
}

}  // namespace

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
  // Without the file's stat the identity is marked unknown, and print_history_header then sends no
  // validator headers.
  struct stat st;
  if (fstat(s.file.fd, &st) == 0) s.identity.add_file(st);
  else s.identity.known = false;
  add_game_contents(s.identity);
  std::memcpy(s.board, game_header.map, sizeof s.board);
  // Slot 0 is skipped, so names[i] and icons[i] belong to slot i + 1.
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
      // An icon out of range or already given away is passed over; the name then stays at 0 for
      // the second pass.
      const int icon = s.icons[j];
      if (s.names[j] == names[i] && icon >= 1 && icon <= MAX_PLAYERS && !taken[icon]) {
        icons[i] = icon;
        taken[icon] = true;
      }
    }
  }
  // With names A, B, C where only B keeps icon 1, A gets 2 and C gets 3. Once the icons run out,
  // the remaining names keep 0.
  int next = 1;
  for (int& icon : icons) {
    if (icon != 0) continue;
    while (next <= MAX_PLAYERS && taken[next]) ++next;
    icon = next <= MAX_PLAYERS ? next++ : 0;
  }
  return icons;
}
