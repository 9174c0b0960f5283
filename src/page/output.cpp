#include "page/output.h"

#include "page/html_escape.h"

void print_cgi_header() { out("Content-type: text/html\n\n"); }

namespace {

// Writes `text` into the page in runs, each of the five markup characters as
// its entity; with `keep_references`, a numeric character reference that
// html_player_text keeps is written as it is.
void out_escaped(std::string_view text, bool keep_references) {
  std::size_t run = 0;  // where the bytes not yet written start
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* entity = markup_entity(text[i]);
    if (!entity) continue;
    if (keep_references && text[i] == '&') {
      if (const std::size_t n = kept_reference(text.substr(i)).length; n > 0) {
        i += n - 1;
        continue;
      }
    }
    if (i > run) out(text.substr(run, i - run));
    out(entity);
    run = i + 1;
  }
  // An empty view may have no bytes at all to copy from.
  if (run < text.size()) out(text.substr(run));
}

}  // namespace

// As html_txt, html_attr and html_player_text, written straight into the
// page: the history prints names and times for every entry of a log.
void out_html_txt(std::string_view text) { out_escaped(text, false); }
void out_html_attr(std::string_view text) { out_escaped(text, false); }
void out_player_text(std::string_view text) { out_escaped(text, true); }
