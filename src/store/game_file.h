#pragma once
// The game data file "data%04u.cgi": opened under its lock, loaded whole
// into the process-wide state, saved whole.

#include <cstdint>
#include <string>

struct GameFile {
  int fd = -1;
};

std::string game_file_name(uint32_t game);
bool game_file_exists(uint32_t game);

// Opens with "wb" (create; fails if the file exists), "rb+" (read and write,
// exclusive lock) or "rb" (read only, shared lock). The lock is waited for a
// bounded time. Any failure ends through fatal_error("game data open").
GameFile open_game_file(uint32_t game, const char* mode);

void load_game(GameFile& file);
// Writes the whole image at offset 0 in one write; a failed or short write
// ends through fatal_error("game data write").
void save_game(GameFile& file);
// Closes the file, which releases its lock.
void close_game_file(GameFile& file);
