#pragma once
// The password checks of the pages that take a password.

#include <cstddef>

// True when `entered`, scrambled, equals the stored password of `slot`
// (0: the administrator), both compared as NUL-terminated texts. An empty
// stored password (a slot never set, a damaged file) matches nothing.
bool password_matches(int slot, const char* entered);

// A password to be stored or given: 4 to 16 bytes.
bool password_length_ok(std::size_t bytes);
