/*
 * The descriptor is opened first and then checked, so the file that was checked is the one handed
 * out.
 */
#include "io/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

OpenedFile open_regular_file(const char* path, int flags, mode_t mode) {
  const int fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) return {-1, errno};
  struct stat st{};
  int error = 0;
  if (fstat(fd, &st) != 0)
    error = errno;
  else if (S_ISDIR(st.st_mode))
    error = NOT_REGULAR_DIRECTORY;
  else if (!S_ISREG(st.st_mode))
    error = NOT_REGULAR_OTHER;
  if (error == 0) return {fd, 0};
  // The error is already saved, since close() may change errno.
  close(fd);
  return {-1, error};
}
