#include "store/fatal_error.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void fatal_error(const char* message) {
  int err = errno;
  if (err != 0)
    std::printf("Error : %s : %s", message, std::strerror(err));
  else
    std::printf("Error : %s", message);
  std::exit(1);  // flushes what the page printed so far
}
