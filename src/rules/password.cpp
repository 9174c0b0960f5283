#include "rules/password.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "rules/field_checks.h"
#include "rules/text_checks.h"
#include "page/messages.h"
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

bool password_matches(int slot, std::string_view entered) {
  const char* stored = player_table[slot].password;
  if (stored[0] == '\0' || entered.size() > layout::PASSWORD_LIMIT ||
      entered.find('\0') != std::string_view::npos || !password_scrambles_whole(entered))
    return false;
  const std::string whole(entered);
  char scrambled[sizeof(PlayerRecord::password)];
  scramble_password(scrambled, whole.c_str());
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

std::optional<std::string> new_password_failure(std::string_view pass1, std::string_view pass2,
                                                const NewPasswordMessages& messages) {
  const std::string suffix = messages.suffix;
  return first_failure({
      {password_length_ok(pass1.size()), PASSWORD_LENGTH + suffix},
      {!has_control_bytes(pass1), PASSWORD_HAS_CONTROL + suffix},
      {password_scrambles_whole(pass1), PASSWORD_UNUSABLE},
      {pass2 == pass1, messages.mismatch + suffix},
  });
}
