// The release game.cgi is one static executable: no interpreter, no shared
// libraries to load at each request's start.

#include <elf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/cgi_runner.h"

namespace {

// Reads the ELF header of the built executable, follows it to the program header table and fails
// on a segment type that dynamic linking uses.
TEST(ReleaseBinary, IsLinkedFullyStatic) {
  if (GAME_SANITIZED) GTEST_SKIP() << "the sanitizer runtime needs dynamic linking";
  std::ifstream f(game_cgi_path(), std::ios::binary);
  Elf64_Ehdr header{};
  ASSERT_TRUE(f.read(reinterpret_cast<char*>(&header), sizeof header));
  // The literal is split because E is a hex digit and would otherwise join the \x7f escape.
  ASSERT_EQ(std::string(reinterpret_cast<char*>(header.e_ident), 4), "\x7f" "ELF");
  // The Elf64 structs match the file's layout only in this class, so this precedes any use of
  // e_phnum or e_phoff.
  ASSERT_EQ(header.e_ident[EI_CLASS], ELFCLASS64);
  std::vector<Elf64_Phdr> segments(header.e_phnum);
  f.seekg(static_cast<std::streamoff>(header.e_phoff));
  ASSERT_TRUE(f.read(reinterpret_cast<char*>(segments.data()),
                     static_cast<std::streamsize>(segments.size() * sizeof(Elf64_Phdr))));
  for (const Elf64_Phdr& s : segments) {
    EXPECT_NE(s.p_type, static_cast<Elf64_Word>(PT_INTERP)) << "game.cgi has a dynamic loader";
    // A static PIE has this segment too, so it would also fail here.
    EXPECT_NE(s.p_type, static_cast<Elf64_Word>(PT_DYNAMIC)) << "game.cgi links shared libraries";
  }
}

}  // namespace
