// Prints client_host() for the CGI environment it runs in, so that tests can
// run the host identification, with the release build's static resolver,
// exactly as game.cgi runs it.

#include <cstdio>

#include "request/client_host.h"

int main() {
  std::fputs(client_host().c_str(), stdout);
  return 0;
}
