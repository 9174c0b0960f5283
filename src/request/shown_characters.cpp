/*
 * Walks a text from left to right, trying at each position a numeric reference, then a named one,
 * then a single EUC-JP character, and hands the code points to a callback that can stop the walk.
 */
#include "request/shown_characters.h"

#include "io/numeric_reference.h"
#include "request/character_reference.h"
#include "request/euc_jp_decoding.h"
#include "io/named_reference.h"

bool any_shown_character(std::string_view text,
                         const std::function<bool(uint32_t code_point, bool referenced)>& found) {
  for (std::size_t at = 0; at < text.size();) {
    const std::string_view rest = text.substr(at);
    if (const NumericReference n = scan_numeric_reference(rest); n.length > 0) {
      if (found(shown_code_point(n.value), true)) return true;
      at += n.length;
    } else if (const NamedReference r = scan_named_reference(rest); r.length > 0) {
      // A name may stand for several code points, which are reported before stepping past it.
      for (int i = 0; i < r.count; ++i)
        if (found(r.code_points[i], true)) return true;
      at += r.length;
    } else {
      const DecodedCharacter c = decode_euc_jp(rest);
      if (found(c.code_point, false)) return true;
      at += c.length;
    }
  }
  return false;
}
