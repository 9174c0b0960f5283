#pragma once
// What the history's pages share: the CGI header with a status, the error
// page, the wording of an entry and of a fault, and the standings.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "history/log_entry.h"
#include "history/page_validator.h"
#include "history/replay.h"
#include "page/template.h"
#include "store/store_error.h"

// "Status:" (when not 200) and "Content-type" with the page's charset; a
// page with a known validator also carries its ETag, its Last-Modified
// when settled, and "Cache-Control: private, no-cache": a browser keeps the
// page and asks again each time it shows it.
void print_history_header(int status, const PageValidator* validator = nullptr);

// Whether the client's copy is current (client_copy) at this moment;
// `by_tag_only` takes only a matching tag, for a page whose request may
// still end in an error once its log is read.
bool client_copy_current(const PageValidator& validator, bool by_tag_only = false);
// "304 Not Modified" with the validator's headers and no page; ends the
// process with status 0.
[[noreturn]] void answer_not_modified(const PageValidator& validator);

// The error page "h_error.html" with the status and the message; ends the
// process with status 0. When h_error.html cannot be read, the operator
// line names it and a bare page of our own says the same.
[[noreturn]] void history_error_page(int status, std::string_view message, uint32_t game);
// The error page for a failure of the game's files: a missing one with 404
// and `missing_message`, the visitor's mistake, which no line records;
// any other with the operator line, and 503 for a lock not had in its wait
// (worth a retry), 500 for a file that cannot be opened or read.
[[noreturn]] void history_store_error_page(const StoreError& e, std::string_view missing_message,
                                           uint32_t game);
// The page of template `path` after the header of status 200; a template
// that cannot be read gets the operator line that names it and the error
// page with status 500 instead. The validator, when given, has the
// template's identity among its inputs.
void print_history_page(const char* path, uint32_t game, const PlaceholderFill& fill,
                        const PageValidator* validator = nullptr);

// The addresses of the pages.
void print_list_link(uint32_t game);
void print_replay_link(uint32_t game, int which, long long step = 0);  // step 0: the last

// An entry kept beyond the parser's callback.
struct KeptEntry {
  EntryKind kind = EntryKind::damaged;
  std::string time, mover, owner, comment;
  int x = -1, y = -1, count = 0;
  void keep(const LogEntry& e);
  LogEntry view() const;
};

// A text of a player (a name, a comment) or of the log as element content,
// isolated in <bdi> so that no direction it carries reorders the page
// around it.
void print_isolated_text(std::string_view text);
// The same inside an attribute value, where no element stands: isolated by
// the first-strong isolate and its closing pop, as references.
void print_isolated_attr_text(std::string_view text);

// What happened in the entry, as element content: names and comments as
// player text, never the host.
void print_entry_text(const LogEntry& e);
// The note of an entry whose mover line reads more than one way: the names
// each way gives.
void print_readings_note(const std::vector<std::string>& names);
// The winners' names, each isolated, one after another.
void print_winners(const std::vector<std::string>& names);
// Why the replay stopped, and at which entry.
void print_fault_text(const ReplayStop& stop);

struct Standing {
  std::string name;
  int icon = 0;
  int cells = 0;
  int place = 0;  // from 1; equal counts share a place
};
// Highest first; equal counts in the order the players first moved.
std::vector<Standing> standings(const std::vector<std::string>& names, const std::vector<int>& icons,
                                const std::vector<int>& cells);
// The heading of a game: the current one, or archive N by its number.
void print_game_title(int which);
// "gifs/NN.gif" of a cell or icon image number.
void print_image_path(int image);
