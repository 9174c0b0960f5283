#pragma once
// The game log "bbsd%04u.log" and its archives "bbsd%04u.log.1".."9".

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

std::string log_file_name(uint32_t game);
std::string log_archive_name(uint32_t game, int n);

// Appends entry and "\n" under the log's lock; fatal_error("bbs data open")
// when the log cannot be opened or locked.
void append_log(std::string_view entry, uint32_t game);
// Prints the last 48 pieces of the log (lines, or 255-byte parts of longer
// ones); nothing when there is no log or its lock cannot be had.
void print_log(uint32_t game);
// The current log becomes archive 1; older archives move up, 9 is dropped.
void rotate_log(uint32_t game);

// The text that print_log prints for a log holding `content`.
std::string_view log_tail(std::string_view content, std::size_t pieces);
