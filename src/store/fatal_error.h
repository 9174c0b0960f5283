#pragma once
// game.cgi's end of a request on a failure of the environment.

#include "store/store_error.h"

// Prints "Error : <message> : <strerror(error)>", or "Error : <message>"
// when error is 0, with no line end, writes the operator line
// (io/operator_line.h) with the same text, and exits with status 1.
[[noreturn]] void fatal_error(const char* message, int error);
// The same, the operator line naming `operator_text` where the page names
// `message`: a template's file, where the page names the form by its tag.
[[noreturn]] void fatal_error(const char* message, int error, const char* operator_text);
// fatal_error with the step's text and error; a missing data file (or one
// that holds no game) with `missing_message`.
[[noreturn]] void fatal_store_error(const StoreError& e, const char* missing_message = "game data open");
