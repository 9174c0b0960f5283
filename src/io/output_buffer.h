#pragma once
// The process's standard output. Everything goes through one buffer of the
// process's own, written to standard output (fd 1) by out_flush and at the
// process's end (exit() or the return from main; not _exit). Nothing else
// writes to standard output, so the order of the page is the order of
// these calls.

#include <cstddef>
#include <cstring>
#include <string_view>

namespace page_output {
// The page so far. Pages of the usual size leave in one write at the end;
// a larger one in pieces of this size.
constexpr std::size_t BUFFER_BYTES = 65536;
extern char buffer[BUFFER_BYTES];
extern std::size_t buffered;
void out_overflowing(std::string_view text);
}  // namespace page_output

// Inline, so that the many short pieces of a page cost a copy each, not a call.
inline void out(std::string_view text) {
  using namespace page_output;
  if (buffered > BUFFER_BYTES) __builtin_unreachable();  // never more than the buffer holds
  if (text.size() <= BUFFER_BYTES - buffered) {
    std::memcpy(buffer + buffered, text.data(), text.size());
    buffered += text.size();
  } else {
    out_overflowing(text);
  }
}

void outf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes what is buffered; errno is kept.
void out_flush();
// A number as "%0*lld" prints it (see io/decimal_text.h).
void out_decimal(long long value, int width = 1);

// Room for `size` bytes at the page's end, for a reader that fills them in
// place, or nullptr when the buffer cannot hold that many. What is written
// there joins the page with out_commit.
char* out_room(std::size_t size);
void out_commit(std::size_t size);
