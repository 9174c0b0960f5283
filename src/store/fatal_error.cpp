/*
 * Ends a request on a failure: the page gets the message, the operator line its own text, and the
 * process exits with status 1.
 */
#include "store/fatal_error.h"

#include <cstdlib>
#include <cstring>

#include "io/operator_line.h"
#include "io/output_buffer.h"

void fatal_error(const char* message, int error, const char* operator_text) {
  if (error != 0)
    outf("Error : %s : %s", message, std::strerror(error));
  else
    outf("Error : %s", message);
  write_operator_line(operator_text, error);
  std::exit(1);  // flushes what the page printed so far
}

void fatal_error(const char* message, int error) { fatal_error(message, error, message); }

void fatal_store_error(const StoreError& e, const char* missing_message) {
  // ENOENT alone is not enough: from a log step it keeps that step's own text.
  const bool missing = e.step == StoreStep::game_data_open && e.error == ENOENT;
  fatal_error(missing ? missing_message : store_step_text(e.step), e.error);
}
