#pragma once
// Unicode's format characters (general category Cf): invisible marks that
// change how the text around them is shown, the bidirectional controls
// U+202A-U+202E and U+2066-U+2069 among them, which turn the rest of a
// ranking row or log line around.

#include <cstdint>

bool is_format_character(uint32_t code_point);
