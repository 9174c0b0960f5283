#include "store/game_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "io/decimal_text.h"
#include "io/file_io.h"
#include "io/operator_line.h"
#include "io/regular_file.h"
#include "io/signal_hold.h"
#include "store/fatal_error.h"
#include "store/file_lock.h"
#include "store/game_log.h"
#include "store/layout.h"

namespace {

struct OpenMode {
  int flags;
  LockKind lock;
};

// A creation has no O_EXCL: it opens a file that holds no game as well, and
// decides under the lock, so that of two creations at the same moment only
// the first to lock makes the game.
constexpr OpenMode open_mode(GameFileMode mode) {
  switch (mode) {
    case GameFileMode::create: return {O_WRONLY | O_CREAT, LockKind::exclusive};
    case GameFileMode::update: return {O_RDWR, LockKind::exclusive};
    case GameFileMode::read: break;
  }
  return {O_RDONLY, LockKind::shared};
}

// A failed creation removes the file it made while it still holds the
// lock; a request that opened that file meanwhile opens the name anew.
constexpr int MAX_OPENS = 4;

// The file holds scrambled passwords and mail addresses.
constexpr mode_t DATA_FILE_MODE = 0600;

// A directory's size is no game's either.
bool whole_game(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_size >= static_cast<off_t>(layout::FILE_SIZE);
}

constexpr StoreError NO_GAME{StoreStep::game_data_open, ENOENT};

// Opens and locks the file, until the file locked is still the one the
// name gives.
StoreError open_locked(const std::string& name, const OpenMode& m, int& fd, struct stat& st) {
  for (int opens = 1;; ++opens) {
    const OpenedFile f = open_regular_file(name.c_str(), m.flags | O_NOFOLLOW, DATA_FILE_MODE);
    if (f.fd < 0) return {StoreStep::game_data_open, f.error};
    fd = f.fd;
    if (int error = lock_file(fd, m.lock); error != 0) return {StoreStep::game_data_lock, error};
    if (fstat(fd, &st) != 0) return {StoreStep::game_data_open, errno};
    if (st.st_nlink > 0) return {};
    close(fd);
    fd = -1;
    if (opens == MAX_OPENS) return NO_GAME;
  }
}

// A write cut short (a full disk, a file size limit) has replaced the first
// `written` bytes: those of the previous state go back, and a file that was
// shorter is cut to its old length, so that the file still holds one whole
// state. Rewriting bytes that were just written needs no new space.
void put_back(const GameFile& file, std::size_t written) {
  std::size_t old = std::min(written, file.on_disk_size);
  if (old > 0) (void)write_fully(file.fd, file.on_disk, old, 0);
  if (written > file.on_disk_size) (void)ftruncate(file.fd, static_cast<off_t>(file.on_disk_size));
}

}  // namespace

std::string game_file_name(uint32_t game) {
  return "data" + decimal_text(game, 4) + ".cgi";
}

int game_file_lookup_error(uint32_t game) {
  struct stat st{};
  return stat(game_file_name(game).c_str(), &st) == 0 ? 0 : errno;
}

bool game_file_holds_game(uint32_t game) {
  struct stat st{};
  return stat(game_file_name(game).c_str(), &st) == 0 && whole_game(st);
}

bool holds_game(const GameFile& file) {
  struct stat st{};
  return fstat(file.fd, &st) == 0 && whole_game(st);
}

StoreError try_open_game_file(uint32_t game, GameFileMode mode, GameFile& file) {
  struct stat st{};
  int fd = -1;
  const StoreError e = open_locked(game_file_name(game), open_mode(mode), fd, st);
  if (e) {
    if (fd >= 0) close(fd);
    return e;
  }
  const bool creating = mode == GameFileMode::create;
  // Tested under the lock: a creation that holds it may be about to save.
  if (!creating && !whole_game(st)) {
    close(fd);
    return NO_GAME;
  }
  // A file that a creation takes over gets the mode of one it makes.
  if (creating && !whole_game(st)) (void)fchmod(fd, DATA_FILE_MODE);
  file.fd = fd;
  file.game = game;
  file.on_disk_size = 0;
  return {};
}

// The file held a whole image when it was opened, under the lock that is
// still held: fewer bytes mean a read that failed, and a game read in part
// must never be saved over the whole one.
StoreError try_load_game(GameFile& file) {
  const ReadResult r = read_upto(file.fd, file.on_disk, layout::FILE_SIZE, 0);
  if (r.size != layout::FILE_SIZE) return {StoreStep::game_data_read, r.error};
  file.on_disk_size = layout::FILE_SIZE;
  decode_game(file.on_disk);
  return {};
}

GameFile open_game_file(uint32_t game, GameFileMode mode, const char* no_game_message) {
  set_operator_game(game);
  GameFile file;
  if (const StoreError e = try_open_game_file(game, mode, file)) fatal_store_error(e, no_game_message);
  return file;
}

void load_game(GameFile& file) {
  if (const StoreError e = try_load_game(file)) fatal_store_error(e);
}

void save_game(GameFile& file) {
  uint8_t image[layout::FILE_SIZE];
  encode_game(image);
  // Held since this request's first unsaved log entry or rotation, if it
  // made one; a failed save ends the request with them still held.
  hold_signals();
  // One write, not write_fully: a write cut short is answered at once,
  // with no error text, rather than retried into a second error.
  ssize_t n = pwrite(file.fd, image, layout::FILE_SIZE, 0);
  if (n != static_cast<ssize_t>(layout::FILE_SIZE)) {
    const int error = n < 0 ? errno : 0;
    if (n > 0) put_back(file, static_cast<std::size_t>(n));
    // Still under the data file's lock, so no other request has logged since.
    withdraw_unsaved_log_entries(file.game);
    fatal_store_error({StoreStep::game_data_write, error});
  }
  std::memcpy(file.on_disk, image, layout::FILE_SIZE);
  file.on_disk_size = layout::FILE_SIZE;
  log_entries_saved();
  release_signals();  // log and data file agree again
}

void close_game_file(GameFile& file) {
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
}

void load_game_to_read(uint32_t game) {
  GameFile file = open_game_file(game, GameFileMode::read);
  load_game(file);
  close_game_file(file);
}
