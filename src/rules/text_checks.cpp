/*
 * Checks entered text at two levels. Tags, mail characters and control codes are ASCII, so plain
 * byte loops find them; characters that may also be spelled as references go through
 * any_character_reference or any_shown_character, which hand each code point to a small predicate.
 */
#include "rules/text_checks.h"

#include <cstddef>
#include <cstdint>

#include "page/web_address.h"
#include "request/character_reference.h"
#include "request/euc_jp_repertoire.h"
#include "request/format_character.h"
#include "request/shown_characters.h"
#include "request/skeleton.h"
#include "store/layout.h"

namespace {

constexpr std::string_view MAIL_CHARACTERS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-@._";
// 「 and 」: the brackets of the comment in a log entry's mover line.
constexpr char QUOTE_ROW = '\xa1';
constexpr char OPEN_QUOTE_CELL = '\xd6', CLOSE_QUOTE_CELL = '\xd7';
constexpr uint32_t OPEN_QUOTE_CODE_POINT = 0x300C, CLOSE_QUOTE_CODE_POINT = 0x300D;

// Bytes of the EUC-JP character that starts with `lead`.
std::size_t euc_char_size(unsigned char lead) {
  if (lead < 0x80) return 1;
  // Lead 0x8f announces a three-byte JIS X 0212 character; every other high lead counts as two.
  return lead == 0x8f ? 3 : 2;
}

}  // namespace

// Compacts in place, since the write position never passes the read position. "a<b>c" becomes
// "ac"; an unclosed '<' drops the rest, and a stray '>' is dropped without counting as found.
bool strip_tags(std::string& text) {
  bool found = false, inside = false;
  std::size_t write = 0;
  for (char c : text) {
    if (c == '<') {
      inside = found = true;
    } else if (c == '>') {
      inside = false;
    } else if (!inside) {
      text[write++] = c;
    }
  }
  text.resize(write);
  return found;
}

bool valid_mail(std::string_view address) {
  if (address.find_first_not_of(MAIL_CHARACTERS) != std::string_view::npos) return false;
  if (address.size() < layout::MAIL_MIN_LENGTH) return false;
  return address.find('@') != std::string_view::npos &&
         address.find('.') != std::string_view::npos;
}

bool valid_home_page(std::string_view hp) { return hp.empty() || is_web_address(hp); }

bool has_control_bytes(std::string_view text) {
  for (char c : text) {
    // Where char is signed, EUC-JP bytes would be negative and pass for control codes without this
    // cast.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

bool has_format_characters(std::string_view text) {
  return any_character_reference(text, is_format_character);
}

bool has_held_character_references(std::string_view text) {
  return any_shown_character(text, [](uint32_t cp, bool referenced) { return referenced && euc_jp_holds(cp); });
}

bool name_has_format_characters(std::string_view name) {
  return any_shown_character(name, [](uint32_t cp, bool) { return is_format_character(cp); });
}

bool name_has_edge_space(std::string_view name) {
  bool first = true, last = false;
  // Each call overwrites `last`, so a full walk leaves the verdict on the final character. Only
  // the first character can return true; a name that shows nothing leaves both false.
  const bool leading = any_shown_character(name, [&](uint32_t cp, bool) {
    last = is_space_character(cp);
    if (!first) return false;
    first = false;
    return last;
  });
  return leading || last;
}

std::u32string name_skeleton(std::string_view name) {
  std::u32string skeleton;
  any_shown_character(name, [&skeleton](uint32_t cp, bool) {
    append_skeleton(cp, skeleton);
    // False keeps the walk going, so the skeleton covers the whole name.
    return false;
  });
  return skeleton;
}

bool has_log_quotes(std::string_view text) {
  // Character by character: the second byte of one character and the first
  // of the next are no bracket.
  for (std::size_t i = 0; i + 1 < text.size(); i += euc_char_size(static_cast<unsigned char>(text[i]))) {
    // In the bytes A4 A1 D6 D0 the index goes from 0 to 2, so the A1 D6 across the two characters
    // is never compared.
    if (text[i] == QUOTE_ROW && (text[i + 1] == OPEN_QUOTE_CELL || text[i + 1] == CLOSE_QUOTE_CELL)) return true;
  }
  return any_character_reference(text, [](uint32_t code_point) {
    return code_point == OPEN_QUOTE_CODE_POINT || code_point == CLOSE_QUOTE_CODE_POINT;
  });
}
