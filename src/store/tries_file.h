#pragma once
// The game's counts of wrong passwords (and wrong mail addresses),
// "tries%04u.cgi" beside the data file, shared by reader and writer. The
// counts live apart from the game so that a write of them, cut short by a
// kill or a full disk, never touches the game: a count that is lost or
// damaged reads as none. Read and written only under the data file's
// exclusive lock.
//
// The file is two copies of one record, each with a sequence number and a
// checksum; a save writes the copy that the load did not take, so that a
// save cut short leaves the other one whole. A copy whose magic or
// checksum is wrong is ignored, and a file with no good copy, short, or
// absent holds no counts. Integers are 32-bit, least significant byte
// first; texts are NUL-padded.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tries_layout {

constexpr std::size_t MAGIC = 0, MAGIC_SIZE = 4;  // "TRY1"
constexpr std::size_t SEQUENCE = 4;
// One entry per account slot (0: the administrator): the name the slot
// held when it was counted, so that a new player in the slot starts with
// nothing owed, and the time at which its count is all forgiven.
constexpr int ACCOUNTS = 21;
constexpr std::size_t ACCOUNT_TABLE = 8;
constexpr std::size_t ACCOUNT_NAME = 0, ACCOUNT_NAME_SIZE = 33;
constexpr std::size_t ACCOUNT_UNTIL = 33;
constexpr std::size_t ACCOUNT_SIZE = 37;
// The clients counted most recently: the client's address as the game
// log names it, cut to 255 bytes (empty: a free entry), the times at which
// its short and its long count are forgiven, and when it was last counted.
constexpr int CLIENTS = 16;
constexpr std::size_t CLIENT_TABLE = ACCOUNT_TABLE + ACCOUNTS * ACCOUNT_SIZE;  // 785
constexpr std::size_t CLIENT_KEY = 0, CLIENT_KEY_SIZE = 256;
constexpr std::size_t CLIENT_SHORT_UNTIL = 256;
constexpr std::size_t CLIENT_LONG_UNTIL = 260;
constexpr std::size_t CLIENT_LAST_COUNTED = 264;
constexpr std::size_t CLIENT_SIZE = 268;
// FNV-1a (32-bit) of the copy's bytes before it.
constexpr std::size_t CHECKSUM = CLIENT_TABLE + CLIENTS * CLIENT_SIZE;  // 5073
constexpr std::size_t COPY_SIZE = CHECKSUM + 4;                         // 5077
constexpr std::size_t FILE_SIZE = 2 * COPY_SIZE;                        // 10154

}  // namespace tries_layout

struct AccountTries {
  char name[tries_layout::ACCOUNT_NAME_SIZE];
  int32_t until;
};

struct ClientTries {
  char key[tries_layout::CLIENT_KEY_SIZE];
  int32_t short_until;
  int32_t long_until;
  int32_t last_counted;
};

struct GameTries {
  uint32_t sequence;
  AccountTries accounts[tries_layout::ACCOUNTS];
  ClientTries clients[tries_layout::CLIENTS];
};

// One copy's bytes, and back. decode_tries gives false for a copy that is
// not whole (wrong magic or checksum), and then leaves `tries` empty; a
// good copy's texts are made to end with a NUL inside their fields.
void encode_tries(const GameTries& tries, uint8_t (&copy)[tries_layout::COPY_SIZE]);
bool decode_tries(const uint8_t (&copy)[tries_layout::COPY_SIZE], GameTries& tries);

std::string tries_file_name(uint32_t game);

// The file as one request uses it: opened with the data file's mode, read
// whole, written back once. fd is -1 when the name holds no regular file
// that opens; then every count reads as none.
struct TriesFile {
  int fd = -1;
  int open_error = 0;    // why fd is -1: open's error, or EISDIR / EINVAL for no regular file
  int newest_copy = -1;  // the copy the counts came from; -1: none
  GameTries tries{};
};

TriesFile open_tries_file(uint32_t game);
// Writes the counts into the other copy, with the next sequence number.
// 0, or the error that stopped the write (ENOSPC for a short one).
int save_tries(TriesFile& file);
void close_tries_file(TriesFile& file);
