#pragma once
// Skeletons of texts (Unicode's confusable mappings after NFKC case folding,
// with the default-ignorable code points dropped): two texts that a reader
// could take for one another have the same skeleton, "Ｐ０１" and "p01"
// and "p0l" among them. The tables come from ICU; the request tests compare
// every code point with ICU's own answer.

#include <cstdint>
#include <string>

// Appends the skeleton of one code point (none for a dropped one).
void append_skeleton(uint32_t code_point, std::u32string& skeleton);

// Unicode's White_Space: the spaces of every width and the line breaks.
bool is_space_character(uint32_t code_point);
