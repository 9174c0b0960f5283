#include "io/standard_descriptors.h"

#include <fcntl.h>

bool open_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    // The lowest free descriptor: this one, as those below it are open.
    if (open("/dev/null", O_RDWR) != fd) return false;
  }
  return true;
}
