#pragma once
// How fast one account's password can be guessed. Each account (a player's
// slot, and the administrator's slot 0) has a bucket of five tries that
// fills again at one try every 12 seconds: five wrong passwords at once,
// then five a minute. While the bucket is empty the password is not
// checked at all, a right one included, so that a guess then tells nothing;
// a right password is refused for at most 12 seconds after the wrong one
// that emptied the bucket, and never for longer than the 60-second window,
// whatever the data file holds. The state is one stored time per slot
// (layout::WRONG_PASSWORDS_UNTIL), counted under the game's lock.

#include <cstdint>
#include <string_view>

#include "store/game_file.h"

constexpr int64_t PASSWORD_TRIES = 5;
constexpr int64_t PASSWORD_TRY_WINDOW_SECONDS = 60;
constexpr int64_t PASSWORD_TRY_SECONDS = PASSWORD_TRY_WINDOW_SECONDS / PASSWORD_TRIES;  // 12

// Whether a password may be checked at `now`, given the slot's stored time.
bool password_try_allowed(int32_t wrong_until, int64_t now);
// The stored time after a wrong password at `now`.
int32_t after_wrong_password(int32_t wrong_until, int64_t now);

// Goes on only when `entered` is the slot's password and may be checked.
// Otherwise ends the request with "o_error2.html": `wrong_message` for a
// wrong password, which is counted and saved first (the caller holds the
// file open for update, under its lock), or the held-back message, which
// changes nothing.
void require_password(GameFile& file, int slot, std::string_view entered, int64_t now, int game,
                      const char* wrong_message);
