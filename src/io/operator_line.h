#pragma once
// The one line a program writes to standard error for a failure of its
// environment, which the web server keeps in its error log:
// "<program>: game N: <text> : <system's error text>", without "game N: "
// while no game is known and without the error text when the error is 0.

#include <cstdint>
#include <string>

// The program's own name, set once by its main ("game.cgi", "history.cgi").
void set_operator_program(const char* name);
// The game that later lines name (0: none).
void set_operator_game(uint32_t game);

// The line, its end included.
std::string operator_line(const char* text, int error);
// Writes the line in one write, so that it is not split among other
// processes' lines in a shared error log. Nobody is told when it fails.
void write_operator_line(const char* text, int error);
