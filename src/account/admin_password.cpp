/*
 * Scrambles the entered password and compares that with slot 0's stored text, so the stored
 * password is not unscrambled here.
 */
#include "account/admin_password.h"

#include <cstring>

#include "account/account_checks.h"
#include "store/game_state.h"

bool admin_password_matches(const char* entered) {
  char scrambled[sizeof(PlayerRecord::password)];
  scramble_password(scrambled, entered);
  return std::strcmp(scrambled, player_table[0].password) == 0;
}

bool password_length_ok(std::size_t bytes) { return bytes >= 4 && bytes <= 16; }
