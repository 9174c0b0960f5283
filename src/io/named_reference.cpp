/*
 * Matches the start of a text against a sorted name table by binary search, first as a whole name
 * closed by ';', then by ever shorter prefixes that may stand without it.
 */
#include "io/named_reference.h"

#include <algorithm>

#include "io/named_reference_table.h"

namespace {

using namespace named_reference_table;

// No name of the list is longer.
constexpr std::size_t LONGEST_NAME = 40;

std::string_view name_of(const NamedReferenceEntry& e) { return {NAMES + e.at, e.length}; }

const NamedReferenceEntry* find_name(std::string_view name) {
  const NamedReferenceEntry* end = ENTRIES + ENTRY_COUNT;
  // The search relies on ENTRIES being sorted in the byte order that string_view's < uses.
  const NamedReferenceEntry* it = std::lower_bound(
      ENTRIES, end, name, [](const NamedReferenceEntry& e, std::string_view n) { return name_of(e) < n; });
  return it != end && name_of(*it) == name ? it : nullptr;
}

bool alphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

NamedReference reference(const NamedReferenceEntry& e, std::size_t length) {
  NamedReference r;
  r.length = length;
  r.code_points[0] = e.first;
  r.code_points[1] = e.second;
  r.count = e.second != 0 ? 2 : 1;
  return r;
}

}  // namespace

// A name ends at its ';' or, for the names a browser reads bare, anywhere:
// "&notit;" is "¬" and "it;".
NamedReference scan_named_reference(std::string_view text) {
  if (text.empty() || text[0] != '&') return {};
  // The count includes the '&', so run ends at 41 at most and the name at 40 characters.
  std::size_t run = 1;
  while (run < text.size() && run <= LONGEST_NAME && alphanumeric(text[run])) ++run;
  const std::size_t name_length = run - 1;
  if (run < text.size() && text[run] == ';')
    if (const NamedReferenceEntry* e = find_name(text.substr(1, name_length))) return reference(*e, run + 1);
  // For "&notit;" the closed lookup of "notit" fails, then n falls from 5 to 3, where "not"
  // matches and the length is 4 with its '&'.
  for (std::size_t n = std::min(name_length, LONGEST_NAME); n > 0; --n) {
    const NamedReferenceEntry* e = find_name(text.substr(1, n));
    if (e && e->bare) return reference(*e, n + 1);
  }
  return {};
}
