/*
 * Compares passwords in their scrambled form: the entry is scrambled like the stored text and the
 * two are compared as NUL-terminated texts.
 */
#include "account/password_checks.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "account/account_checks.h"
#include "store/game_state.h"
#include "store/layout.h"

bool password_matches(int slot, const char* entered) {
  const char* stored = player_table[slot].password;
  if (stored[0] == '\0' || !password_scrambles_whole(entered)) return false;
  char scrambled[sizeof(PlayerRecord::password)];
  scramble_password(scrambled, entered);
  return std::strcmp(scrambled, stored) == 0;
}

bool password_length_ok(std::size_t bytes) {
  return bytes >= layout::PASSWORD_MIN && bytes <= layout::PASSWORD_LIMIT;
}

bool password_scrambles_whole(std::string_view password) {
  char scrambled[sizeof(PlayerRecord::password)];
  const std::string text(password);  // scramble_password reads a NUL-terminated text
  scramble_password(scrambled, text.c_str());
  // A byte equal to its key byte becomes a NUL, so the length falls short: a match at the third of
  // eight bytes gives 2, not 8.
  return std::strlen(scrambled) == std::min(std::strlen(text.c_str()), sizeof scrambled - 1);
}
