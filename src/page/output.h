#pragma once
// Page output: the standard output buffer (io/output_buffer.h) and the
// pieces that every page prints through it.

#include <string_view>

#include "io/output_buffer.h"

// "Content-type: text/html" and the empty line that every handler prints first.
void print_cgi_header();

// Outside text for element content and for attribute values: & < > " ' as entities.
void out_html_txt(std::string_view text);
void out_html_attr(std::string_view text);
// A player's name or comment as plain text: html_player_text.
void out_player_text(std::string_view text);
