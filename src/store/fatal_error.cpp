#include "store/fatal_error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "io/output_buffer.h"

void fatal_error(const char* message) {
  int err = errno;
  if (err != 0)
    outf("Error : %s : %s", message, std::strerror(err));
  else
    outf("Error : %s", message);
  std::exit(1);  // flushes what the page printed so far
}
