#pragma once
// Passwords: how they are scrambled for the data file, and the checks of
// the pages that take one.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// XOR with the 16-byte password_key of game.conf; its own inverse. `out`
// has room for 17 bytes and is NUL-terminated.
void scramble_password(char* out, const char* in);

// True when the whole of `entered`, scrambled, equals the stored password
// of `slot` (0: the administrator). An entry longer than a password can be,
// or holding a NUL, matches nothing: only its first bytes would be looked
// at. An empty stored password (a slot never set) matches nothing, and so
// does an entered password whose scrambled form a zero byte would cut short.
bool password_matches(int slot, std::string_view entered);

// A password to be stored or given: 4 to 16 bytes.
bool password_length_ok(std::size_t bytes);

// A password to be stored must scramble without a zero byte: the stored
// text would end there, and its prefix would then log in.
bool password_scrambles_whole(std::string_view password);

// The messages of one page's checks of a password being set.
struct NewPasswordMessages {
  const char* mismatch;     // the confirmation differs
  const char* suffix = "";  // added to the length, control and mismatch messages
};

// The checks of a password being set and its confirmation, in their order
// (length, control bytes, a key byte, the confirmation), for creation,
// registration and the settings change: the first failure's message. Both
// are taken whole, so a NUL that decoding made inside one is refused with
// the control bytes.
std::optional<std::string> new_password_failure(std::string_view pass1, std::string_view pass2,
                                                const NewPasswordMessages& messages);
