/*
 * Keeps the counts of wrong passwords in a file of two copies written in turn. open_tries_file
 * loads the newer good copy and notes which it was in newest_copy; the caller changes the counts
 * in memory, and save_tries encodes them over the other copy. No lock is taken here: the caller
 * must hold one from the open to the save, or two requests could load the same counts and one save
 * would undo the other.
 */
#include "store/tries_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/decimal_text.h"
#include "io/file_io.h"
#include "io/regular_file.h"

namespace {

using namespace tries_layout;

constexpr uint8_t MAGIC_BYTES[MAGIC_SIZE] = {'T', 'R', 'Y', '1'};

// Like the data file: it names the clients that guessed.
constexpr mode_t TRIES_FILE_MODE = 0600;

// Shifts give the same byte order on any machine: 258 is stored as 2, 1, 0, 0.
void put_u32(uint8_t* p, uint32_t u) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}
uint32_t get_u32(const uint8_t* p) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(p[i]) << (8 * i);
  return u;
}
void put_i32(uint8_t* p, int32_t v) { put_u32(p, static_cast<uint32_t>(v)); }
int32_t get_i32(const uint8_t* p) { return static_cast<int32_t>(get_u32(p)); }

template <std::size_t N>
void get_text(char (&field)[N], const uint8_t* p) {
  std::memcpy(field, p, N);
  field[N - 1] = '\0';
}

uint32_t checksum(const uint8_t* p, std::size_t size) {
  uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

// Whether sequence a was written after b; a wrap of the counter is after.
bool later(uint32_t a, uint32_t b) { return static_cast<uint32_t>(a - b) - 1 < 0x80000000u; }

off_t copy_offset(int copy) { return static_cast<off_t>(copy) * static_cast<off_t>(COPY_SIZE); }

// The newer of the good copies in the file's bytes, or -1.
int load_newest(int fd, GameTries& tries) {
  int newest = -1;
  for (int copy = 0; copy < 2; ++copy) {
    uint8_t bytes[COPY_SIZE];
    GameTries read{};
    // Copy 1 lies behind copy 0, so a short copy 0 leaves nothing to look for. After the first
    // save of a new file only copy 0 exists, and the loop ends here with it chosen.
    if (read_count(fd, bytes, COPY_SIZE, copy_offset(copy)) != COPY_SIZE) break;
    // A damaged copy 0 must not hide a good copy 1, so the search goes on.
    if (!decode_tries(bytes, read)) continue;
    // With no copy chosen yet there is nothing to compare with. Sequence 0 counts as later than
    // 4294967295, since their 32-bit difference is 1; equal numbers keep copy 0.
    if (newest >= 0 && !later(read.sequence, tries.sequence)) continue;
    tries = read;
    newest = copy;
  }
  if (newest < 0) tries = GameTries{};
  return newest;
}

}  // namespace

void encode_tries(const GameTries& tries, uint8_t (&copy)[COPY_SIZE]) {
  std::memset(copy, 0, COPY_SIZE);
  std::memcpy(copy + MAGIC, MAGIC_BYTES, MAGIC_SIZE);
  put_u32(copy + SEQUENCE, tries.sequence);
  for (int a = 0; a < ACCOUNTS; ++a) {
    uint8_t* p = copy + ACCOUNT_TABLE + a * ACCOUNT_SIZE;
    std::memcpy(p + ACCOUNT_NAME, tries.accounts[a].name, ACCOUNT_NAME_SIZE);
    put_i32(p + ACCOUNT_UNTIL, tries.accounts[a].until);
  }
  for (int c = 0; c < CLIENTS; ++c) {
    uint8_t* p = copy + CLIENT_TABLE + c * CLIENT_SIZE;
    const ClientTries& client = tries.clients[c];
    std::memcpy(p + CLIENT_KEY, client.key, CLIENT_KEY_SIZE);
    put_i32(p + CLIENT_SHORT_UNTIL, client.short_until);
    put_i32(p + CLIENT_LONG_UNTIL, client.long_until);
    put_i32(p + CLIENT_LAST_COUNTED, client.last_counted);
  }
  // Comes last, as it covers all the bytes written above.
  put_u32(copy + CHECKSUM, checksum(copy, CHECKSUM));
}

bool decode_tries(const uint8_t (&copy)[COPY_SIZE], GameTries& tries) {
  // Cleared first, so that a refused copy leaves no counts from an earlier use.
  tries = GameTries{};
  if (std::memcmp(copy + MAGIC, MAGIC_BYTES, MAGIC_SIZE) != 0 ||
      get_u32(copy + CHECKSUM) != checksum(copy, CHECKSUM))
    return false;
  tries.sequence = get_u32(copy + SEQUENCE);
  for (int a = 0; a < ACCOUNTS; ++a) {
    const uint8_t* p = copy + ACCOUNT_TABLE + a * ACCOUNT_SIZE;
    get_text(tries.accounts[a].name, p + ACCOUNT_NAME);
    tries.accounts[a].until = get_i32(p + ACCOUNT_UNTIL);
  }
  for (int c = 0; c < CLIENTS; ++c) {
    const uint8_t* p = copy + CLIENT_TABLE + c * CLIENT_SIZE;
    ClientTries& client = tries.clients[c];
    get_text(client.key, p + CLIENT_KEY);
    client.short_until = get_i32(p + CLIENT_SHORT_UNTIL);
    client.long_until = get_i32(p + CLIENT_LONG_UNTIL);
    client.last_counted = get_i32(p + CLIENT_LAST_COUNTED);
  }
  return true;
}

std::string tries_file_name(uint32_t game) { return "tries" + decimal_text(game, 4) + ".cgi"; }

// Never blocks on a FIFO and never follows a link planted under the name.
TriesFile open_tries_file(uint32_t game) {
  TriesFile file;
  // A file created here is empty, so no copy loads and newest_copy stays -1 with all counts zero.
  const OpenedFile opened =
      open_regular_file(tries_file_name(game).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, TRIES_FILE_MODE);
  file.fd = opened.fd;
  file.open_error = opened.error;
  if (file.fd >= 0) file.newest_copy = load_newest(file.fd, file.tries);
  return file;
}

int save_tries(TriesFile& file) {
  if (file.fd < 0) return EBADF;
  // Copy 0 gives way to 1; copy 1, or none (-1), gives way to 0.
  const int copy = file.newest_copy == 0 ? 1 : 0;
  ++file.tries.sequence;
  uint8_t bytes[COPY_SIZE];
  encode_tries(file.tries, bytes);
  if (const int error = write_fully(file.fd, bytes, COPY_SIZE, copy_offset(copy)); error != 0) return error;
  // Moves on only after a full write. After a failed one, a further save aims at the same spoiled
  // copy again and still spares the good one.
  file.newest_copy = copy;
  return 0;
}

void close_tries_file(TriesFile& file) {
  if (file.fd >= 0) close(file.fd);
  // Makes a second close do nothing and a later save_tries return EBADF, rather than touch a
  // descriptor number that may have been reused.
  file.fd = -1;
}
