#pragma once
// Numeric character references in a stored text, read as a browser reads
// them when the page prints the text: "&#" decimal digits or "&#x" (or "&#X")
// hex digits, the closing ';' optional.

#include <cstdint>
#include <functional>
#include <string_view>

// The code point that a browser shows for a reference of `value`: 0, a
// surrogate or a value past U+10FFFF as U+FFFD, 0x80 to 0x9F as the
// windows-1252 character of that byte where it has one.
uint32_t shown_code_point(uint64_t value);

// Calls `found` with the shown code point of each reference in `text`, in
// order, until it returns true; true when one did.
bool any_character_reference(std::string_view text,
                             const std::function<bool(uint32_t code_point)>& found);
