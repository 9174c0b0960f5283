#pragma once
// Template pages: a template is read in chunks as a 1024-byte line buffer
// reads a file (one line, at most 1023 bytes), and in each chunk a name
// between braces is replaced by the page's text for it.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

constexpr std::size_t TEMPLATE_LINE_MAX = 1024;

// Prints the replacement for a placeholder name and returns true, or returns
// false when the page does not know the name (it is printed back in braces).
using PlaceholderFill = std::function<bool(std::string_view name)>;
// Prints the unscanned rest of a chunk.
using RestPrinter = std::function<void(std::string_view rest)>;

// A page's placeholders stand in a table of rows, each with a `name`:
// the row for `name`, or nullptr when the page does not know it.
template <typename Row, std::size_t N>
const Row* find_placeholder(const Row (&rows)[N], std::string_view name) {
  for (const Row& row : rows)
    if (row.name == name) return &row;
  return nullptr;
}

// A PlaceholderFill over rows that print through `print(page)`: prints the
// row for `name` and returns true, or returns false.
template <typename Row, std::size_t N, typename Page>
bool fill_placeholder(const Row (&rows)[N], std::string_view name, const Page& page) {
  const Row* row = find_placeholder(rows, name);
  if (row != nullptr) row->print(page);
  return row != nullptr;
}

// Calls `chunk` for each chunk of `text`, in order.
void for_each_chunk(std::string_view text, const std::function<void(std::string_view)>& chunk);

// Prints the text before and the replacement of every placeholder of one
// chunk; returns the unscanned rest, which the caller prints.
std::string_view scan_placeholders(std::string_view chunk, const PlaceholderFill& fill);

// The whole template file `path` into `text`. Returns 0, or the error of
// the open or of a read that failed: a page cut short is not shown as if
// it were whole.
[[nodiscard]] int read_template(const char* path, std::string& text);

// Prints a template's text, each placeholder filled; `rest` defaults to
// printing the rest of each chunk unchanged.
void print_template_text(std::string_view text, const PlaceholderFill& fill,
                         const RestPrinter& rest = nullptr);

// game.cgi's pages: reads and prints the template file `path`; when it
// cannot be read, fatal_error(fatal_text), the operator line naming `path`.
void print_template(const char* path, const char* fatal_text, const PlaceholderFill& fill,
                    const RestPrinter& rest = nullptr);

// The two placeholders that every page with a game number fills alike: the
// game page's address and the hidden form field that carries the number.
void print_reload_link(int game);
void print_log_field(int game);

// The generic result page: fills reload, message, log and start_time, then
// ends the process with status 0. Prints no CGI header.
[[noreturn]] void show_template_page(const char* path, int game, std::string_view message);
