#include "account/password_checks.h"

#include <cstring>

#include "account/account_checks.h"
#include "store/game_state.h"

bool password_matches(int slot, const char* entered) {
  const char* stored = player_table[slot].password;
  if (stored[0] == '\0') return false;
  char scrambled[sizeof(PlayerRecord::password)];
  scramble_password(scrambled, entered);
  return std::strcmp(scrambled, stored) == 0;
}

bool password_length_ok(std::size_t bytes) { return bytes >= 4 && bytes <= 16; }
