/*
 * Builds an error line from a program name and game number kept for the whole process, and sends
 * it to standard error.
 */
#include "io/operator_line.h"

#include <unistd.h>

#include <cstring>

#include "io/file_io.h"

namespace {

const char* program = "";
uint32_t named_game = 0;

}  // namespace

// Keeps the pointer, not a copy, so the string must outlive every later line.
void set_operator_program(const char* name) { program = name; }

void set_operator_game(uint32_t game) { named_game = game; }

std::string operator_line(const char* text, int error) {
  std::string line = program;
  line += ": ";
  if (named_game != 0) line += "game " + std::to_string(named_game) + ": ";
  line += text;
  if (error != 0) {
    line += " : ";
    line += std::strerror(error);
  }
  line += '\n';
  return line;
}

void write_operator_line(const char* text, int error) {
  const std::string line = operator_line(text, error);
  (void)write_fully(STDERR_FILENO, line.data(), line.size());
}
