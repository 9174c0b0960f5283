/*
 * Boils everything a page depends on down to one hash, and tests the client's conditional headers
 * against it. A caller starts with start_page_validator, mixes in files and other validators, and
 * then asks client_copy, which compares by entity tag first and by date second. The order of the
 * calls matters, since the same parts mixed in another order give another hash. `newest` follows
 * the latest modification time, and `known` only ever drops to false here, after which client_copy
 * answers stale whatever the headers say.
 */
#include "history/page_validator.h"

#include <elf.h>
#include <link.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "request/http_date.h"

namespace {

// The 64-bit FNV prime. Both mixing loops xor the byte in before they multiply, which is the
// FNV-1a order.
constexpr uint64_t FNV_PRIME = 0x100000001b3u;

// The GNU build id of the program (the linker's hash of its contents),
// found in its note segments; empty when it has none.
std::string_view build_id() {
  static std::string id;
  // Set before the search, so that a program without an id is not searched again.
  static bool looked = false;
  if (looked) return id;
  looked = true;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) -> int {
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_NOTE) continue;
          const char* at = reinterpret_cast<const char*>(info->dlpi_addr + ph.p_vaddr);
          std::size_t left = ph.p_memsz;
          while (left >= sizeof(ElfW(Nhdr))) {
            ElfW(Nhdr) note;
            std::memcpy(&note, at, sizeof note);
            // Name and contents are each padded to 4 bytes: a 20-byte id named "GNU" with its zero
            // byte takes 12 + 4 + 20 = 36 bytes.
            const std::size_t name = (note.n_namesz + 3u) & ~3u, desc = (note.n_descsz + 3u) & ~3u;
            const std::size_t whole = sizeof note + name + desc;
            // A note that claims more than the segment has left ends the walk before its contents
            // are read.
            if (whole > left) break;
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
                std::memcmp(at + sizeof note, "GNU", 4) == 0) {
              id.assign(at + sizeof note + name, note.n_descsz);
              return 1;
            }
            at += whole;
            left -= whole;
          }
        }
        return 1;  // the program itself comes first; no other object is looked at
      },
      nullptr);
  return id;
}

std::string_view header(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string_view() : std::string_view(v);
}

constexpr std::string_view BLANKS = " \t";

void trim(std::string_view& s) {
  const std::size_t from = s.find_first_not_of(BLANKS);
  if (from == std::string_view::npos) {
    s = {};
    return;
  }
  s = s.substr(from, s.find_last_not_of(BLANKS) + 1 - from);
}

// The opaque tag ours is, with any suffix that a server adds when it
// compresses the page ("-gzip" of Apache's mod_deflate).
bool same_opaque_tag(std::string_view theirs, std::string_view ours) {
  // Ours is 19 bytes, so the first 18, all but the closing quote, must agree. What is left of
  // theirs is then a lone quote or a suffix such as -gzip and a quote; a shorter tag already fails
  // here.
  if (theirs.substr(0, ours.size() - 1) != ours.substr(0, ours.size() - 1)) return false;
  theirs.remove_prefix(ours.size() - 1);
  return theirs == "\"" || (theirs.size() >= 3 && theirs[0] == '-' && theirs.back() == '"');
}

// none_match settles the answer as stale, while malformed lets client_copy go on to the date.
enum class TagList { malformed, none_match, match, star };

// If-None-Match: "*" or a comma-separated list of entity tags, each
// optionally W/, compared weakly with ours.
TagList match_tag_list(std::string_view list, std::string_view ours) {
  trim(list);
  if (list == "*") return TagList::star;
  bool any = false, matched = false;
  while (!list.empty()) {
    trim(list);
    if (list.empty()) break;
    if (list[0] == ',') {
      list.remove_prefix(1);
      continue;
    }
    if (list.substr(0, 2) == "W/") list.remove_prefix(2);
    if (list.empty() || list[0] != '"') return TagList::malformed;
    const std::size_t close = list.find('"', 1);
    if (close == std::string_view::npos) return TagList::malformed;
    // The loop goes on after a match, because a fault later in the list still makes the whole
    // header malformed.
    if (same_opaque_tag(list.substr(0, close + 1), ours)) matched = true;
    any = true;
    list.remove_prefix(close + 1);
    trim(list);
    if (!list.empty() && list[0] != ',') return TagList::malformed;
  }
  if (!any) return TagList::malformed;
  return matched ? TagList::match : TagList::none_match;
}

}  // namespace

void PageValidator::add_bytes(std::string_view bytes) {
  for (const char c : bytes) {
    // Without the cast, bytes from 0x80 up would be sign-extended where char is signed and change
    // the hash.
    hash ^= static_cast<unsigned char>(c);
    hash *= FNV_PRIME;
  }
}

// Takes eight bytes, lowest first, whatever the machine's byte order.
void PageValidator::add_number(int64_t v) {
  const uint64_t u = static_cast<uint64_t>(v);
  for (int shift = 0; shift < 64; shift += 8) {
    hash ^= (u >> shift) & 0xffu;
    hash *= FNV_PRIME;
  }
}

// The size goes first, so that "ab" then "c" does not hash like "a" then "bc".
void PageValidator::add_text(std::string_view text) {
  add_number(static_cast<int64_t>(text.size()));
  add_bytes(text);
}

// The inode tells a file replaced by rename, and the change time tells an edit whose modification
// time was set back.
void PageValidator::add_file(const struct stat& st) {
  add_number(static_cast<int64_t>(st.st_dev));
  add_number(static_cast<int64_t>(st.st_ino));
  add_number(static_cast<int64_t>(st.st_mode));
  add_number(static_cast<int64_t>(st.st_size));
  add_number(static_cast<int64_t>(st.st_mtim.tv_sec));
  add_number(static_cast<int64_t>(st.st_mtim.tv_nsec));
  add_number(static_cast<int64_t>(st.st_ctim.tv_sec));
  add_number(static_cast<int64_t>(st.st_ctim.tv_nsec));
  if (st.st_mtim.tv_sec > newest) newest = st.st_mtim.tv_sec;
}

void PageValidator::add_path(const char* path, bool required) {
  struct stat st;
  if (lstat(path, &st) == 0) {
    add_file(st);
  } else if (errno == ENOENT && !required) {
    // Absence is a state of its own, so the file's later arrival changes the hash. Any other
    // failure leaves the state unknown.
    add_number(-1);
  } else {
    known = false;
  }
}

void PageValidator::add(const PageValidator& part) {
  add_number(static_cast<int64_t>(part.hash));
  if (part.newest > newest) newest = part.newest;
  known = known && part.known;
}

void start_page_validator(PageValidator& v) {
  const std::string_view id = build_id();
  // Without an id, a rebuilt program that prints the page differently could not be told from this
  // one.
  if (id.empty()) v.known = false;
  v.add_text(id);
  v.add_text(header("QUERY_STRING"));
}

std::string entity_tag(const PageValidator& v) {
  constexpr char HEX[] = "0123456789abcdef";
  std::string tag = "\"h";
  // Leading zeros are kept, so the tag has 16 digits for every hash.
  for (int shift = 60; shift >= 0; shift -= 4) tag += HEX[(v.hash >> shift) & 0xfu];
  tag += '"';
  return tag;
}

bool last_modified_settled(const PageValidator& v, int64_t now) {
  // Two seconds: a file's time comes from a clock that may lag the
  // program's by a tick.
  return v.known && v.newest + 1 < now;
}

ClientCopy client_copy(const PageValidator& v, int64_t now) {
  if (!v.known) return ClientCopy::stale;
  if (const char* inm = std::getenv("HTTP_IF_NONE_MATCH"); inm != nullptr) {
    switch (match_tag_list(inm, entity_tag(v))) {
      case TagList::match: return ClientCopy::same_tag;
      case TagList::star: return ClientCopy::unmodified;
      case TagList::none_match: return ClientCopy::stale;
      case TagList::malformed: break;  // as if there were none
    }
  }
  const std::string_view ims = header("HTTP_IF_MODIFIED_SINCE");
  if (ims.empty() || !last_modified_settled(v, now)) return ClientCopy::stale;
  const std::optional<int64_t> since = parse_http_date(ims);
  // With newest at 100 and now at 200, dates from 100 to 200 are accepted; 99 is too old and 201
  // lies in the future.
  return since && v.newest <= *since && *since <= now ? ClientCopy::unmodified : ClientCopy::stale;
}
