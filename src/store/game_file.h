#pragma once
// The game data file "data%04u.cgi": opened under its lock, loaded whole
// into the process-wide state, saved whole.

#include <cstddef>
#include <cstdint>
#include <string>

#include "store/layout.h"
#include "store/store_error.h"

struct GameFile {
  int fd = -1;
  uint32_t game = 0;
  // The file's first bytes as this request last read or wrote them, so
  // that a save cut short can put back what it overwrote.
  uint8_t on_disk[layout::FILE_SIZE] = {};
  std::size_t on_disk_size = 0;
};

std::string game_file_name(uint32_t game);

// A file shorter than one whole image holds no game: it is what a creation
// leaves when it is killed between making the file and its first save.
// Such a file is answered as a missing one, and a creation takes it over.

// Both look without opening, so that a lock already held on the file
// survives: the error of looking the file up (0: it is there), and
// whether it holds a game.
int game_file_lookup_error(uint32_t game);
bool game_file_holds_game(uint32_t game);
// Whether an open file holds a game, under its lock.
bool holds_game(const GameFile& file);

enum class GameFileMode {
  // Write only, exclusive lock: makes the file (mode 0600) or opens it as it
  // is, never cut; the caller goes on only when it holds no game.
  create,
  update,  // read and write, exclusive lock
  read,    // read only, shared lock
};

// Opens and locks the file into `file`; update and read never create. The
// lock is waited for a bounded time. A failure leaves nothing open and is
// given back before anything is read or written: a missing file, or one
// that holds no game, as game_data_open with ENOENT (is_missing); a name
// that holds no regular file (io/regular_file.h) as game_data_open with its
// error; a lock not had as game_data_lock.
[[nodiscard]] StoreError try_open_game_file(uint32_t game, GameFileMode mode, GameFile& file);
// Reads the whole image into the process-wide state; a read that fails or
// comes back short gives game_data_read, with the read's error or 0.
[[nodiscard]] StoreError try_load_game(GameFile& file);

// game.cgi's handlers: the same, ending the request through
// fatal_store_error on a failure, a missing game with `no_game_message`.
// open_game_file names the game in later operator lines.
GameFile open_game_file(uint32_t game, GameFileMode mode,
                        const char* no_game_message = "game data open");
void load_game(GameFile& file);
// Writes the whole image at offset 0 in one write; a failed or short write
// puts back the bytes it overwrote, withdraws this request's unsaved log
// entries and ends through fatal_error("game data write"). The signals
// that end a request from outside are held from this request's first
// unsaved log entry or rotation (else from the save's start) until the
// save is made; a signal that came meanwhile takes effect then.
void save_game(GameFile& file);
// Closes the file, which releases its lock.
void close_game_file(GameFile& file);

// Opens to read, loads and closes: for a page that shows the game and
// changes nothing. Ends as open_game_file does.
void load_game_to_read(uint32_t game);
