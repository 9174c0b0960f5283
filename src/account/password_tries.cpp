#include "account/password_tries.h"

#include "account/password.h"
#include "page/messages.h"
#include "page/template.h"
#include "store/game_state.h"
#include "store/stored_time.h"

namespace {

// When the slot's wrong passwords are all forgotten, as this clock can
// trust it. No count writes more than a window ahead of its clock: a time
// beyond that is damaged, or the clock was set back, and counts as none.
int64_t owed_until(int32_t wrong_until, int64_t now) {
  const int64_t until = wrong_until;  // 64-bit: now + window never overflows
  return until > now && until <= now + PASSWORD_TRY_WINDOW_SECONDS ? until : now;
}

}  // namespace

bool password_try_allowed(int32_t wrong_until, int64_t now) {
  return owed_until(wrong_until, now) - now <= PASSWORD_TRY_WINDOW_SECONDS - PASSWORD_TRY_SECONDS;
}

int32_t after_wrong_password(int32_t wrong_until, int64_t now) {
  return to_stored_time(owed_until(wrong_until, now) + PASSWORD_TRY_SECONDS);
}

void require_password(GameFile& file, int slot, std::string_view entered, int64_t now, int game,
                      const char* wrong_message) {
  int32_t& wrong_until = player_table[slot].wrong_passwords_until;
  if (!password_try_allowed(wrong_until, now))
    show_template_page("o_error2.html", game, PASSWORD_TRIES_HELD_BACK);
  if (password_matches(slot, entered)) return;
  wrong_until = after_wrong_password(wrong_until, now);
  save_game(file);
  show_template_page("o_error2.html", game, wrong_message);
}
