#include "account/password.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "store/game_state.h"
#include "store/layout.h"
#include "store/site_config.h"

// A password byte equal to its key byte scrambles to a NUL and ends the
// stored text there; the site's key bytes lie outside ASCII and EUC-JP text,
// so no text password meets one, and a password that would meet a key
// written by hand is refused (password_scrambles_whole).
void scramble_password(char* out, const char* in) {
  const uint8_t* key = password_key();
  std::size_t n = 0;
  for (; n < layout::PASSWORD_LIMIT && in[n] != '\0'; ++n) {
    out[n] = static_cast<char>(static_cast<uint8_t>(in[n]) ^ key[n]);
  }
  out[n] = '\0';
}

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
  const uint8_t* key = password_key();
  const std::size_t stored = std::min(password.size(), layout::PASSWORD_LIMIT);
  for (std::size_t i = 0; i < stored; ++i)
    if (static_cast<uint8_t>(password[i]) == key[i]) return false;
  return true;
}
