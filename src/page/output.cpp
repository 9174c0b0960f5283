#include "page/output.h"

#include "page/html_escape.h"

void print_cgi_header() { out("Content-type: text/html\n\n"); }

void out_html_txt(std::string_view text) { out(html_txt(text)); }
void out_html_attr(std::string_view text) { out(html_attr(text)); }
void out_player_text(std::string_view text) { out(html_player_text(text)); }
