#pragma once
// A request body that the program does not take as its form (a POST to
// history.cgi, a POST longer than the form's bound, a body of another
// method). The web server writes the body into the program's standard input
// while the program answers; a program that ends with it unread leaves the
// server a broken pipe, and Apache then cuts the page short, fcgiwrap under
// nginx sends none. Such a body is read and thrown away before the answer,
// up to a bound and within a time limit; the page stays the same.

#include <cstddef>

// Bodies up to nginx's default client_max_body_size, above which nginx
// refuses the request itself: read from the server's pipe in well under a
// millisecond. A larger body is left unread, and the page goes out as it is.
constexpr std::size_t UNREAD_BODY_MAX = 1 << 20;
// The whole discarding, however slowly the body comes: a client that sends
// slowly keeps a process this long at most.
constexpr int UNREAD_BODY_MS = 2000;

// Reads and throws away the CONTENT_LENGTH bytes (digits alone, 1 to
// UNREAD_BODY_MAX) of standard input, until they are in, the input ends or
// fails, or UNREAD_BODY_MS have passed. Does nothing for any other length.
void discard_request_body();
