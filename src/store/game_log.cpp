#include "store/game_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "io/decimal_text.h"
#include "io/file_io.h"
#include "io/regular_file.h"
#include "io/signal_hold.h"
#include "store/fatal_error.h"
#include "store/file_lock.h"

namespace {

// The log names the players' hosts; archives keep the mode by being renamed.
constexpr mode_t LOG_FILE_MODE = 0600;

// Where this request's first unsaved entry began, in which log file.
struct UnsavedEntries {
  uint32_t game;
  dev_t dev;
  ino_t ino;
  off_t offset;
};
std::optional<UnsavedEntries> unsaved;

void note_unsaved(uint32_t game, const struct stat& st) {
  if (!unsaved) unsaved = UnsavedEntries{game, st.st_dev, st.st_ino, st.st_size};
}

// Cuts the log back to `offset` when it is still the file written then.
void cut_back(int fd, const UnsavedEntries& u) {
  struct stat st{};
  if (fstat(fd, &st) != 0 || st.st_dev != u.dev || st.st_ino != u.ino) return;
  if (st.st_size > u.offset) (void)ftruncate(fd, u.offset);
}

bool exists(const std::string& name) { return access(name.c_str(), F_OK) == 0; }

// Names the log while a rotation moves the archives. Each game has its own,
// so that whatever lies under it is that game's log beyond doubt: the
// rotations of one game run one at a time, under its data file's lock.
std::string rotation_name(uint32_t game) { return "bbsd" + decimal_text(game, 4) + "_tmp"; }
// A rotation name common to every game. What lies there may be any game's,
// so it is taken only while it is still linked to this game's log.
constexpr const char* SHARED_ROTATION_NAME = "bbsd_tmp";

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Archive 9 is dropped and every other one moves up by one, from the top;
// missing archives are skipped, so gaps move up with the rest.
void shift_archives(uint32_t game) {
  for (int n = 9; n >= 1; --n) {
    std::string archive = log_archive_name(game, n);
    if (!exists(archive)) continue;
    if (n == 9)
      std::remove(archive.c_str());
    else
      std::rename(archive.c_str(), log_archive_name(game, n + 1).c_str());
  }
}

// The shift of a rotation cut short: every rename of the shift left the
// lowest missing archive just above the ones still to move, so those move
// up and nothing more is dropped. With all nine present the cut came before
// the shift began.
void finish_shift(uint32_t game) {
  int gap = 1;
  while (gap <= 9 && exists(log_archive_name(game, gap))) ++gap;
  if (gap > 9) {
    shift_archives(game);
    return;
  }
  for (int n = gap - 1; n >= 1; --n)
    std::rename(log_archive_name(game, n).c_str(), log_archive_name(game, n + 1).c_str());
}

// Finishes the rotation that left the log under `name`, when the file there
// is still linked to the log (`current`, when `has_log`) or, where
// `lone_is_ours`, stands alone as a rename left it.
bool finish_pending(uint32_t game, const char* name, bool has_log, const struct stat& current,
                    bool lone_is_ours) {
  struct stat pending{};
  if (lstat(name, &pending) != 0 || !S_ISREG(pending.st_mode)) return false;
  const bool linked = has_log && same_file(current, pending);
  if (!linked && !(lone_is_ours && pending.st_nlink == 1)) return false;
  finish_shift(game);
  std::rename(name, log_archive_name(game, 1).c_str());
  if (linked) unlink(log_file_name(game).c_str());
  return true;
}

// Finishes a rotation of this game's log that a killed request left: one
// whose log lies under the game's rotation name (linked or renamed there),
// or under the shared name of old while still linked to the log, or whose
// log still shares its file with archive 1. Runs under the data file's
// lock, which every writer of the log holds.
void finish_cut_rotation(uint32_t game) {
  const std::string log = log_file_name(game);
  const std::string first = log_archive_name(game, 1);
  struct stat current{}, archive{};
  const bool has_log = lstat(log.c_str(), &current) == 0;
  if (finish_pending(game, rotation_name(game).c_str(), has_log, current, true)) return;
  if (finish_pending(game, SHARED_ROTATION_NAME, has_log, current, false)) return;
  if (has_log && lstat(first.c_str(), &archive) == 0 && same_file(current, archive))
    unlink(log.c_str());
}

// A start cut short after its rotation leaves the new log empty or holding
// just its first entry. Such a log is emptied rather than archived, under
// its lock, so that the retry keeps the one rotation that was made. A read
// that fails ends the request: the log might be the fresh one, and a second
// rotation of it would push the oldest archive out.
bool empty_if_fresh(std::string_view first_entry, uint32_t game) {
  const int fd = open_regular_file(log_file_name(game).c_str(), O_RDWR | O_NOFOLLOW).fd;
  if (fd < 0) return false;
  bool fresh = false;
  struct stat st{};
  if (lock_file(fd, LockKind::exclusive) == 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const auto size = static_cast<std::size_t>(st.st_size);
    if (size == 0) {
      fresh = true;
    } else if (size == first_entry.size() + 1) {
      std::string text(size, '\0');
      const ReadResult r = read_upto(fd, text.data(), size, 0);
      if (r.size != size) fatal_store_error({StoreStep::bbs_data_read, r.error});
      fresh = text.compare(0, first_entry.size(), first_entry) == 0 && text.back() == '\n';
      if (fresh) fresh = ftruncate(fd, 0) == 0;
    }
  }
  close(fd);
  return fresh;
}

}  // namespace

std::string log_file_name(uint32_t game) {
  return "bbsd" + decimal_text(game, 4) + ".log";
}

std::string log_archive_name(uint32_t game, int n) {
  return log_file_name(game) + "." + std::to_string(n);
}

void append_log(std::string_view entry, uint32_t game) {
  const OpenedFile f = open_regular_file(log_file_name(game).c_str(),
                                         O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, LOG_FILE_MODE);
  if (f.fd < 0) fatal_store_error({StoreStep::bbs_data_open, f.error});
  const int fd = f.fd;
  if (int error = lock_file(fd, LockKind::exclusive); error != 0)
    fatal_store_error({StoreStep::bbs_data_open, error});
  std::string bytes(entry);
  bytes += '\n';
  // Under the lock the file's size is where this write will land.
  struct stat before{};
  bool sized = fstat(fd, &before) == 0;
  if (sized) note_unsaved(game, before);
  // From the entry on until the save that holds its change (save_game).
  hold_signals();
  if (const int error = write_fully(fd, bytes.data(), bytes.size()); error != 0) {
    if (sized) (void)ftruncate(fd, before.st_size);  // no torn entry stays
    fatal_store_error({StoreStep::bbs_data_write, error});
  }
  close(fd);
}

namespace {

// The entry is the log's last when the log ends with it and its line end,
// and before it lies the line end of the entry before, or nothing. A read
// that fails ends the request rather than guess and log the entry twice.
bool ends_with_entry(int fd, std::string_view entry) {
  struct stat st{};
  // What is no log file (a directory) is left to append_log to report.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const std::size_t size = static_cast<std::size_t>(st.st_size);
  if (size < entry.size() + 1) return false;
  const std::size_t before = size > entry.size() + 1 ? 1 : 0;
  std::string tail(before + entry.size() + 1, '\0');
  const ReadResult r = read_upto(fd, tail.data(), tail.size(), static_cast<off_t>(size - tail.size()));
  if (r.size != tail.size()) fatal_store_error({StoreStep::bbs_data_read, r.error});
  return (before == 0 || tail.front() == '\n') && tail.back() == '\n' &&
         tail.compare(before, entry.size(), entry) == 0;
}

}  // namespace

void append_log_unless_last(std::string_view entry, uint32_t game) {
  const int fd = open_regular_file(log_file_name(game).c_str(), O_RDONLY | O_NOFOLLOW).fd;
  bool last = fd >= 0 && lock_file(fd, LockKind::shared) == 0 && ends_with_entry(fd, entry);
  if (fd >= 0) close(fd);
  if (!last) append_log(entry, game);
}

namespace {

// The errors of link() that mean the filesystem makes no hard links (or
// not for this process), where a rename does the same work.
bool no_hard_links(int error) {
  return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == EXDEV;
}

// The rotation itself, once any rotation cut short is finished. A rotation
// that cannot begin for any other reason (no room for the link: ENOSPC,
// EDQUOT; a name in the way) ends the request as a full disk does, before
// any archive moves: the start entry must not land in the old game's log.
void rotate_finished_log(uint32_t game) {
  const std::string log = log_file_name(game);
  const std::string pending = rotation_name(game);
  // A link, not a rename: the log keeps its name until archive 1 holds it,
  // so that a rotation cut anywhere can be finished, and whatever lies
  // under the rotation name is never replaced.
  bool linked = link(log.c_str(), pending.c_str()) == 0;
  if (!linked) {
    const int error = errno;
    if (error == ENOENT) return;  // no current log: no archive moves
    if (!no_hard_links(error)) fatal_store_error({StoreStep::bbs_data_open, error});
    // Under the data file's lock nobody else makes this name: what lies
    // there now stays, and a rename would replace it.
    if (exists(pending)) fatal_store_error({StoreStep::bbs_data_open, EEXIST});
    if (std::rename(log.c_str(), pending.c_str()) != 0) {
      if (errno == ENOENT) return;  // no current log after all
      fatal_store_error({StoreStep::bbs_data_open, errno});
    }
  }
  unsaved.reset();  // what was appended now lies in an archive
  shift_archives(game);
  std::rename(pending.c_str(), log_archive_name(game, 1).c_str());
  if (linked) unlink(log.c_str());
}

}  // namespace

void rotate_log(uint32_t game) {
  hold_signals();  // until the save of the game that the new log goes with
  finish_cut_rotation(game);
  rotate_finished_log(game);
}

void start_new_log(std::string_view first_entry, uint32_t game) {
  hold_signals();  // until the save of the game that the new log goes with
  finish_cut_rotation(game);  // before the log is judged: it may be the old one
  if (!empty_if_fresh(first_entry, game)) rotate_finished_log(game);
  append_log(first_entry, game);
}

void log_entries_saved() { unsaved.reset(); }

void withdraw_unsaved_log_entries(uint32_t game) {
  if (!unsaved || unsaved->game != game) return;
  const int fd = open_regular_file(log_file_name(game).c_str(), O_WRONLY | O_NOFOLLOW).fd;
  if (fd >= 0 && lock_file(fd, LockKind::exclusive) == 0) cut_back(fd, *unsaved);
  if (fd >= 0) close(fd);
  unsaved.reset();
}
