#pragma once
// The end of the game log as the game page shows it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

constexpr std::size_t LOG_TAIL_PIECES = 48;

// Prints the last 48 pieces of the log (lines, or 255-byte parts of longer
// ones); nothing when there is no log or its lock cannot be had.
void print_log(uint32_t game);

// The text that print_log prints for a log holding `content`: its last
// `pieces` pieces, a piece being what a 256-byte fgets buffer reads.
std::string_view log_tail(std::string_view content, std::size_t pieces = LOG_TAIL_PIECES);
// Where those pieces begin in `window`, the last bytes of a log (all of it
// when from_log_start). Nothing when that depends on bytes before the
// window: the tail would reach into the window's first line, which may have
// begun earlier. print_log reads a window and grows it until it knows.
std::optional<std::size_t> log_tail_start(std::string_view window, bool from_log_start,
                                          std::size_t pieces = LOG_TAIL_PIECES);
