#pragma once
// A stored player text as the code points that a browser shows where a page
// prints it as it stands (the ranking): EUC-JP bytes, numeric character
// references and named ones, each read as the browser reads it.

#include <cstdint>
#include <functional>
#include <string_view>

// Calls `found` with each shown code point in order, with whether a
// character reference spelled it, until it returns true; true when one did.
bool any_shown_character(std::string_view text,
                         const std::function<bool(uint32_t code_point, bool referenced)>& found);
