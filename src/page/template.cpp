/*
 * Turns a template file into page output: the file is read whole, cut into chunks, and each chunk
 * is scanned for names in braces whose replacements go straight to the output. print_template
 * joins read_template to print_template_text, which hands each chunk to scan_placeholders and then
 * prints the tail that comes back. Reading ends before the first byte is printed, so a failed read
 * reaches fatal_error with nothing of the template written. show_template_page runs this path over
 * its own table and ends the process.
 */
#include "page/template.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "io/file_io.h"
#include "io/regular_file.h"
#include "page/output.h"
#include "io/time_text.h"
#include "store/fatal_error.h"
#include "store/game_state.h"

int read_template(const char* path, std::string& text) {
  const OpenedFile f = open_regular_file(path, O_RDONLY);
  if (f.fd < 0) return f.error;
  const int fd = f.fd;
  int error = 0;
  text = read_whole(fd, error);
  close(fd);
  return error;
}

// A chunk ends after a line end, or after TEMPLATE_LINE_MAX - 1 bytes of a
// longer line, as fgets into the line buffer would cut it.
void for_each_chunk(std::string_view text, const std::function<void(std::string_view)>& chunk) {
  while (!text.empty()) {
    std::size_t len = text.find('\n');
    len = len == std::string_view::npos ? text.size() : len + 1;
    // A 2000-byte line gives chunks of 1023 and 977 bytes; a placeholder that straddles the cut is
    // not filled.
    if (len > TEMPLATE_LINE_MAX - 1) len = TEMPLATE_LINE_MAX - 1;
    chunk(text.substr(0, len));
    text.remove_prefix(len);
  }
}

std::string_view scan_placeholders(std::string_view chunk, const PlaceholderFill& fill) {
  for (;;) {
    std::size_t open = chunk.find('{');
    if (open == std::string_view::npos) return chunk;
    std::size_t close = chunk.find('}', open + 1);
    if (close == std::string_view::npos) return chunk;
    out(chunk.substr(0, open));
    // The name runs to the first closing brace, so "{a{b}" asks for "a{b".
    std::string_view name = chunk.substr(open + 1, close - open - 1);
    if (!fill(name)) out(chunk.substr(open, close - open + 1));  // unknown: as it stood
    // Scanning resumes after the closing brace and never enters the replacement, so braces inside
    // a filled-in text are not expanded.
    chunk.remove_prefix(close + 1);
  }
}

void print_template_text(std::string_view text, const PlaceholderFill& fill, const RestPrinter& rest) {
  for_each_chunk(text, [&](std::string_view chunk) {
    std::string_view tail = scan_placeholders(chunk, fill);
    if (rest)
      rest(tail);
    else
      out(tail);
  });
}

void print_template(const char* path, const char* fatal_text, const PlaceholderFill& fill,
                    const RestPrinter& rest) {
  std::string text;
  if (int error = read_template(path, text); error != 0) fatal_error(fatal_text, error, path);
  print_template_text(text, fill, rest);
}

void print_reload_link(int game) {
  out("game.cgi?log=");
  out_decimal(game);
}

void print_log_field(int game) {
  out("<input type=\"hidden\" name=\"log\" value=\"");
  out_decimal(game);
  out("\">");
}

namespace {

// Holds a view, so the message must outlive the printing.
struct ResultPage {
  int game;
  std::string_view message;
};

struct ResultPlaceholder {
  const char* name;
  void (*print)(const ResultPage& page);
};

constexpr ResultPlaceholder RESULT_PLACEHOLDERS[] = {
    {"reload", [](const ResultPage& p) { print_reload_link(p.game); }},
    {"message", [](const ResultPage& p) { out(p.message); }},  // the caller's fixed text
    {"log", [](const ResultPage& p) { print_log_field(p.game); }},
    {"start_time", [](const ResultPage&) {
       out(local_time_text(game_header.next_start, DATE_MINUTES));
     }},
};

}  // namespace

void show_template_page(const char* path, int game, std::string_view message) {
  const ResultPage page{game, message};
  print_template(path, path, [&](std::string_view name) {
    return fill_placeholder(RESULT_PLACEHOLDERS, name, page);
  });
  out_flush();
  std::exit(0);
}
