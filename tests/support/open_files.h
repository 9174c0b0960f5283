#pragma once
// What a running process has open, read from /proc, so that a test can go on
// once a started request has reached a file.

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

// Whether process `pid` has a descriptor open on `path`.
inline bool has_open(int pid, const std::string& path) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    char target[4096];
    const ssize_t n = readlink((dir + "/" + e->d_name).c_str(), target, sizeof target);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == path) found = true;
  }
  closedir(d);
  return found;
}

// Whether process `pid` runs `program` (it has started it, not only forked).
inline bool runs(int pid, const std::string& program) {
  char exe[PATH_MAX], real[PATH_MAX];
  const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe - 1);
  if (n <= 0 || realpath(program.c_str(), real) == nullptr) return false;
  exe[n] = '\0';
  return std::string(exe) == real;
}
