#pragma once
// Something other than a regular file under the name of one of the site's
// files, for a test: a FIFO that nobody writes, or an empty directory. The
// file goes back when the test's scope ends.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/cgi_runner.h"

enum class Odd { fifo, directory };

struct OddKind {
  Odd odd;
  const char* name;
  const char* error;  // the system's text for it, as the programs report it
};

inline constexpr OddKind ODD_KINDS[] = {
    {Odd::fifo, "a FIFO", "No such device or address"},
    {Odd::directory, "a directory", "Is a directory"},
};

// Far below the runner's own limit: a program that waits on a FIFO is
// killed after this and fails the test.
inline constexpr int ODD_FILE_ANSWER_MS = 5000;

class PlantedOddFile {
 public:
  PlantedOddFile(const CgiSite& site, const std::string& name, Odd odd)
      : path_(site.path(name)), odd_(odd) {
    if (std::filesystem::exists(path_)) std::filesystem::rename(path_, path_ + ".aside");
    if (odd == Odd::fifo)
      EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    else
      EXPECT_TRUE(std::filesystem::create_directory(path_));
  }
  ~PlantedOddFile() {
    std::filesystem::remove_all(path_);
    if (std::filesystem::exists(path_ + ".aside")) std::filesystem::rename(path_ + ".aside", path_);
  }
  PlantedOddFile(const PlantedOddFile&) = delete;
  PlantedOddFile& operator=(const PlantedOddFile&) = delete;

  // Still what was planted, and a directory still empty: nothing was
  // written into it, nothing put in its place.
  bool untouched() const {
    struct stat st{};
    if (::lstat(path_.c_str(), &st) != 0) return false;
    if (odd_ == Odd::fifo) return S_ISFIFO(st.st_mode);
    return S_ISDIR(st.st_mode) && std::filesystem::is_empty(path_);
  }

 private:
  std::string path_;
  Odd odd_;
};

// Runs the program as CgiSite::run does, within ODD_FILE_ANSWER_MS.
inline CgiResult run_briefly(const CgiSite& site, const CgiEnv& env, std::string_view body = {},
                             const std::string& program = game_cgi_path()) {
  CgiProcess p = site.start(env, body, program);
  return finish(p, ODD_FILE_ANSWER_MS);
}
