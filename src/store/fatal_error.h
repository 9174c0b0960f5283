#pragma once

#include <cstdint>
#include <string>

// Ends the request on a failure of the environment: prints
// "Error : <message> : <strerror(error)>", or "Error : <message>" when error
// is 0, with no line end, and exits with status 1. The same text after
// "Error : " also goes to standard error as one line for the web server's
// error log: "game.cgi: game N: <text>", without "game N: " while no game
// is known.
[[noreturn]] void fatal_error(const char* message, int error);

// The game that later fatal errors name on standard error (0: none).
void set_fatal_error_game(uint32_t game);

// The line that fatal_error writes to standard error, line end included.
std::string fatal_error_log_line(uint32_t game, const char* message, int error);
