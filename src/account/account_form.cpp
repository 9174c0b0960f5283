/*
 * Turns a null result of form_text into a non-null empty view, and range-checks game numbers.
 */
#include "account/account_form.h"

#include "request/form.h"
#include "store/game_state.h"

std::string_view text_field(const char* name) {
  const char* value = form_text(name);
  return value != nullptr ? std::string_view(value) : std::string_view("");
}

bool valid_game_number(int game) { return game >= 1 && game <= static_cast<int>(MAX_GAME_NUMBER); }
