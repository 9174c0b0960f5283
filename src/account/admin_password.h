#pragma once

#include <cstddef>

// True when `entered`, scrambled, equals the administrator's stored
// password (slot 0), both compared as NUL-terminated texts.
bool admin_password_matches(const char* entered);

// A password to be stored: 4 to 16 bytes.
bool password_length_ok(std::size_t bytes);
