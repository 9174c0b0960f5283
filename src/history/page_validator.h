#pragma once
// The validator of a history page: an ETag and a Last-Modified made from the
// identity of everything the page is made from (the program's build, the
// request, the data file's contents and identity, each log and template
// read), so that a browser that holds the page is answered "304 Not
// Modified" while none of them changed, before any log is read or replayed.
// The identities are taken under the data file's shared lock, where no move
// or rotation runs; a file that cannot be identified leaves the page
// without a validator.

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

struct PageValidator {
  uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a's offset basis
  int64_t newest = 0;                   // the newest modification time, in seconds
  bool known = true;                    // false: no validator is sent

  void add_bytes(std::string_view bytes);
  void add_number(int64_t v);
  // The bytes and their length, so that two texts in a row never read as others.
  void add_text(std::string_view text);
  // Device, inode, size, modification and change times to the nanosecond.
  void add_file(const struct stat& st);
  // The file named `path` itself (a symbolic link is not followed). A
  // missing one counts as missing, or makes the validator unknown when it is
  // `required` (the page cannot be made without it), as any other failure does.
  void add_path(const char* path, bool required = false);
  // Another validator's inputs, as part of this one's.
  void add(const PageValidator& part);
};

// The build of this program and the request's query string, so that no two
// pages and no two releases share a tag.
void start_page_validator(PageValidator& v);

// The ETag's value: a quoted opaque tag.
std::string entity_tag(const PageValidator& v);

// What the request's If-None-Match and If-Modified-Since say of the page
// that `v` names.
enum class ClientCopy {
  stale,        // send the page
  same_tag,     // If-None-Match names this tag: the client holds this very page
  unmodified,   // If-None-Match "*", or If-Modified-Since no earlier than the page
};
// If-None-Match, when the request has one, decides alone; a header that
// cannot be read is as none.
ClientCopy client_copy(const PageValidator& v, int64_t now);

// Whether the Last-Modified date is sent: only for a page whose files
// have all been unchanged for a whole second before `now`, so that a change
// in the same second as the date still tells on a later If-Modified-Since.
bool last_modified_settled(const PageValidator& v, int64_t now);
