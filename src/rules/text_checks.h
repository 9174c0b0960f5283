#pragma once
// Checks on the texts that players and the administrator enter: tags,
// mail address syntax, control bytes, format characters and references.

#include <string>
#include <string_view>

// Removes tags in place; true when the text held a '<'.
bool strip_tags(std::string& text);
bool valid_mail(std::string_view address);
// The administrator's home page: empty, or a web address (page/web_address.h).
bool valid_home_page(std::string_view hp);
// True when the text holds a C0 control byte (0x00-0x1F) or DEL (0x7F): a
// line end would start a false line of the log, an escape would switch the
// reminder mail's character set. No byte of an EUC-JP character is one.
bool has_control_bytes(std::string_view text);
// True when a character reference in the text spells a format character
// (request/format_character.h). No character that EUC-JP holds is one, so a
// reference is the only way for one to arrive.
bool has_format_characters(std::string_view text);
// True when a character reference in the text, numeric or named, spells a
// character that EUC-JP holds ("&#65;lice" for "Alice", "&amp;" for "&"): a
// name has one spelling, its bytes, so it cannot stand twice in the ranking
// under two spellings.
bool has_held_character_references(std::string_view text);

// The checks on a name as the ranking shows it: a named reference counts as
// the character a browser reads for it (request/shown_characters.h).
// True when a reference, numeric or named ("&zwj;"), spells a format character.
bool name_has_format_characters(std::string_view name);
// True when the name begins or ends with a space of any width (White_Space).
bool name_has_edge_space(std::string_view name);
// The name's skeleton (request/skeleton.h): equal for names that read alike;
// empty for a name that shows nothing at all.
std::u32string name_skeleton(std::string_view name);
// True when the text holds 「 or 」, as EUC-JP characters or spelled by a
// character reference: in a log entry's mover line "name「comment」" such a
// name would read as another name and comment.
bool has_log_quotes(std::string_view text);
