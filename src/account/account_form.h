#pragma once
// Form text as the account handlers read it: an absent field is empty text.

#include <string_view>

// The value stays NUL-terminated: data() may be passed on as C text.
std::string_view text_field(const char* name);

// A game number from "log" where the page tests it: 1..1000.
bool valid_game_number(int game);
