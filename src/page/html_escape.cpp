/*
 * Escapes text for HTML byte by byte through markup_entity; other bytes pass unchanged. At each
 * position html_player_text first asks kept_reference, copies a kept reference whole, and
 * otherwise escapes one byte.
 */
#include "page/html_escape.h"

#include <cstddef>
#include <cstdint>

#include "io/numeric_reference.h"
#include "io/named_reference.h"

const char* markup_entity(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    default: return nullptr;
  }
}

namespace {

void append_escaped(std::string& s, char c) {
  if (const char* entity = markup_entity(c))
    s += entity;
  else
    s += c;
}

std::string escape_markup(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text) append_escaped(s, c);
  return s;
}

bool shown_as_character(uint64_t cp) {
  const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
  const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
  return !control && !surrogate && cp <= MAX_CODE_POINT;
}

}  // namespace

KeptReference kept_reference(std::string_view text) {
  if (const NumericReference ref = scan_numeric_reference(text); ref.length > 0) {
    // A numeric reference that is unclosed or names a barred character ends the search here, so
    // its ampersand gets escaped: &#7; comes out as &amp;#7;.
    if (!ref.closed || !shown_as_character(ref.value)) return {};
    // The range check ran on the 64-bit value, so this narrowing loses nothing.
    return {ref.length, {static_cast<uint32_t>(ref.value), 0}, 1};
  }
  const NamedReference named = scan_named_reference(text);
  for (int i = 0; i < named.count; ++i)
    if (!shown_as_character(named.code_points[i])) return {};
  return {named.length, {named.code_points[0], named.code_points[1]}, named.count};
}

std::string html_txt(std::string_view text) { return escape_markup(text); }
std::string html_attr(std::string_view text) { return escape_markup(text); }

std::string html_player_text(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // For a<&#9731; the first two bytes give a&lt; and the reference is then copied as it stands.
    if (std::size_t n = kept_reference(text.substr(i)).length; n > 0) {
      s.append(text.substr(i, n));
      i += n;
    } else {
      append_escaped(s, text[i++]);
    }
  }
  return s;
}
