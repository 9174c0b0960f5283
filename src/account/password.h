#pragma once
// Passwords: how they are scrambled for the data file, and the checks of
// the pages that take one.

#include <cstddef>
#include <string_view>

// XOR with the 16-byte password_key of game.conf; its own inverse. `out`
// has room for 17 bytes and is NUL-terminated.
void scramble_password(char* out, const char* in);

// True when `entered`, scrambled, equals the stored password of `slot`
// (0: the administrator), both compared as NUL-terminated texts. An empty
// stored password (a slot never set) matches nothing, and so does an entered
// password whose scrambled form a zero byte would cut short.
bool password_matches(int slot, const char* entered);

// A password to be stored or given: 4 to 16 bytes.
bool password_length_ok(std::size_t bytes);

// A password to be stored must scramble without a zero byte: the stored
// text would end there, and its prefix would then log in.
bool password_scrambles_whole(std::string_view password);
