#pragma once
// Page output goes through stdio's stdout. The targets send it to /dev/null,
// and catch it in memory where a property needs to read the page.

#include <cstdio>
#include <cstdlib>
#include <string>

// Once, from LLVMFuzzerInitialize: libFuzzer reports on stderr, never stdout.
inline void discard_stdout() {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}

// What `print` writes to stdout.
template <typename Print>
std::string capture_stdout(Print print) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* memory = open_memstream(&buffer, &size);
  if (memory == nullptr) std::abort();
  std::fflush(stdout);
  FILE* saved = stdout;
  stdout = memory;
  print();
  stdout = saved;
  std::fclose(memory);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}
