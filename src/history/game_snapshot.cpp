#include "history/game_snapshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/regular_file.h"
#include "store/file_lock.h"

SnapshotFault open_game_snapshot(uint32_t game, GameSnapshot& s) {
  const OpenedFile opened = open_regular_file(game_file_name(game).c_str(), O_RDONLY | O_NOFOLLOW);
  const int fd = opened.fd;
  if (fd < 0) return opened.error == ENOENT ? SnapshotFault::no_game : SnapshotFault::busy;
  if (lock_file(fd, LockKind::shared) != 0) {
    close(fd);
    return SnapshotFault::busy;
  }
  s.file = GameFile{fd, game};
  if (!holds_game(s.file)) {  // tested under the lock, as the game does
    close_game_file(s.file);
    return SnapshotFault::no_game;
  }
  reset_game_state();
  load_game(s.file);
  std::memset(s.file.on_disk, 0, sizeof s.file.on_disk);  // the history keeps no copy of it
  std::memcpy(s.board, game_header.map, sizeof s.board);
  for (int slot = 1; slot <= registered_players(); ++slot) {
    s.names.emplace_back(field_text(player_table[slot].name));
    s.icons.push_back(player_table[slot].icon);
  }
  s.mine_range = game_header.mine_range;
  reset_game_state();  // nothing of the players stays in memory
  return SnapshotFault::none;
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
