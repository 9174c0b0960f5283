#include "store/fatal_error.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "io/file_io.h"
#include "io/output_buffer.h"

namespace {

uint32_t fatal_game = 0;

}  // namespace

void set_fatal_error_game(uint32_t game) { fatal_game = game; }

std::string fatal_error_log_line(uint32_t game, const char* message, int error) {
  std::string line = "game.cgi: ";
  if (game != 0) line += "game " + std::to_string(game) + ": ";
  line += message;
  if (error != 0) {
    line += " : ";
    line += std::strerror(error);
  }
  line += '\n';
  return line;
}

void fatal_error(const char* message, int error) {
  if (error != 0)
    outf("Error : %s : %s", message, std::strerror(error));
  else
    outf("Error : %s", message);
  // One write, so that the line is not split among other processes' lines
  // in a shared error log. Nobody is told when it fails.
  const std::string line = fatal_error_log_line(fatal_game, message, error);
  (void)write_fully(STDERR_FILENO, line.data(), line.size());
  std::exit(1);  // flushes what the page printed so far
}
