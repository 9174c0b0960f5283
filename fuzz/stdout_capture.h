#pragma once
// Page output goes to standard output (fd 1) through the program's own
// buffer (page/output.h). The targets send it to /dev/null, and catch it in
// memory where a property needs to read the page.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "page/output.h"

// Once, from LLVMFuzzerInitialize: libFuzzer reports on stderr, never stdout.
inline void discard_stdout() {
  int null = open("/dev/null", O_WRONLY);
  if (null < 0 || dup2(null, STDOUT_FILENO) < 0) std::abort();
  close(null);
}

// What `print` writes to standard output.
template <typename Print>
std::string capture_stdout(Print print) {
  static const int memory = memfd_create("page", 0);
  if (memory < 0) std::abort();
  out_flush();
  const int saved = dup(STDOUT_FILENO);
  if (saved < 0 || ftruncate(memory, 0) != 0 || lseek(memory, 0, SEEK_SET) != 0 ||
      dup2(memory, STDOUT_FILENO) < 0)
    std::abort();
  print();
  out_flush();
  if (dup2(saved, STDOUT_FILENO) < 0) std::abort();
  close(saved);
  std::string text;
  char buf[65536];
  for (off_t at = 0;;) {
    ssize_t n = pread(memory, buf, sizeof buf, at);
    if (n < 0) std::abort();
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    at += n;
  }
  return text;
}
