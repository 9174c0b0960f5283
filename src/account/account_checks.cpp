#include "account/account_checks.h"

#include <cstddef>
#include <cstdint>

#include "store/game_state.h"
#include "store/layout.h"
#include "store/settings.h"

namespace {

constexpr std::string_view MAIL_CHARACTERS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-@._";
constexpr std::size_t MAIL_MIN_LENGTH = 5;

}  // namespace

bool strip_tags(std::string& text) {
  bool found = false, inside = false;
  std::size_t write = 0;
  for (char c : text) {
    if (c == '<') {
      inside = found = true;
    } else if (c == '>') {
      inside = false;
    } else if (!inside) {
      text[write++] = c;
    }
  }
  text.resize(write);
  return found;
}

bool valid_mail(std::string_view address) {
  if (address.find_first_not_of(MAIL_CHARACTERS) != std::string_view::npos) return false;
  if (address.size() < MAIL_MIN_LENGTH) return false;
  return address.find('@') != std::string_view::npos &&
         address.find('.') != std::string_view::npos;
}

bool has_control_bytes(std::string_view text) {
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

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

int find_player(std::string_view name) {
  for (int slot = 1; slot <= registered_players(); ++slot) {
    if (field_text(player_table[slot].name) == name) return slot;
  }
  return 0;
}

int find_icon_owner(int icon) {
  for (int slot = 1; slot <= registered_players(); ++slot) {
    if (player_table[slot].icon == icon) return slot;
  }
  return 0;
}
