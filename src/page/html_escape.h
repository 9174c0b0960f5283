#pragma once
// Escaping by context. Both contexts escape the same five characters; the
// names say where the text goes, so that one can change without the other.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The entity of one of the five markup characters; null for any other.
const char* markup_entity(char c);

std::string html_txt(std::string_view text);   // element content
std::string html_attr(std::string_view text);  // inside a quoted attribute value

// A player's name or comment for element content: as html_txt, except that a
// well-formed numeric character reference ("&#" digits ";" or "&#x" hex
// digits ";") of a code point that is neither 0, a surrogate, above 0x10FFFF
// nor a control character (C0, DEL, C1) is kept as it is. That is how a
// browser sends a character that EUC-JP lacks, and the page shows it as that
// character. A named reference that a browser reads (io/named_reference.h)
// to such characters is kept too: the ranking prints names and comments as
// stored, and every page shows them as it does.
std::string html_player_text(std::string_view text);

// The character reference that `text` begins with, when html_player_text
// keeps it: its length in bytes and its one or two code points; length 0
// when `text` begins with none that is kept.
struct KeptReference {
  std::size_t length = 0;
  uint32_t code_points[2] = {0, 0};
  int count = 0;
};
KeptReference kept_reference(std::string_view text);
