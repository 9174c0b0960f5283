#pragma once

// Ends the request on a failure of the environment: prints
// "Error : <message> : <strerror(errno)>", or "Error : <message>" when errno
// is 0, with no line end, and exits with status 1.
[[noreturn]] void fatal_error(const char* message);
