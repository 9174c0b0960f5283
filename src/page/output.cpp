#include "page/output.h"

#include "page/html_escape.h"

void print_cgi_header() { out("Content-type: text/html\n\n"); }

void out_html_txt(std::string_view text) { out(html_txt(text)); }
void out_html_attr(std::string_view text) { out(html_attr(text)); }
// As html_player_text, written in runs straight into the page: the history
// prints a name for every entry of a log.
void out_player_text(std::string_view text) {
  std::size_t run = 0;  // where the bytes not yet written start
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* entity;
    switch (text[i]) {
      case '&':
        if (const std::size_t n = kept_reference(text.substr(i)).length; n > 0) {
          i += n - 1;
          continue;
        }
        entity = "&amp;";
        break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      case '\'': entity = "&#39;"; break;
      default: continue;
    }
    out(text.substr(run, i - run));
    out(entity);
    run = i + 1;
  }
  out(text.substr(run));
}
