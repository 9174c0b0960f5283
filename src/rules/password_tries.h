#pragma once
// How fast passwords (and the mail addresses of the reminder) can be
// guessed. Each wrong one counts for the client that sent it (the address
// that the game log names, and also the peer that only claims to forward
// it) and for the account it was given for (a player's slot, or the
// administrator's slot 0):
//   - a client has five tries a minute, and ten an hour;
//   - an account has sixty an hour, from all clients together,
// so that one client cannot keep an account shut, and only many clients at
// once reach the account's bound. Each limit is a bucket that fills again
// at an even pace (a client's: one try every 12 seconds and every 6
// minutes; an account's: one a minute). While any bucket of the client or
// of the account is empty the password is not checked at all, a right one
// included, so that a guess then tells nothing. Times in the store that no
// count can have written (more than the bucket's window ahead of the
// clock) read as none. The counts are kept in the game's tries file
// (store/tries_file.h), under the game's lock; the site owner clears them
// by removing that file.

#include <cstdint>
#include <string_view>

#include "store/game_file.h"

struct TryLimit {
  int64_t tries;
  int64_t window_seconds;
};
constexpr TryLimit CLIENT_SHORT_LIMIT = {5, 60};
constexpr TryLimit CLIENT_LONG_LIMIT = {10, 3600};
constexpr TryLimit ACCOUNT_LIMIT = {60, 3600};

// Whether a try is allowed at `now`, given the bucket's stored time (when
// all its tries are forgiven).
bool try_allowed(const TryLimit& limit, int32_t until, int64_t now);
// The stored time after a wrong try at `now`.
int32_t after_wrong_try(const TryLimit& limit, int32_t until, int64_t now);

// Goes on only when `entered` is the slot's password and may be checked.
// Otherwise ends the request with "o_error2.html": `wrong_message` for a
// wrong password, which is counted first, or the held-back message, which
// changes nothing. The caller holds the game's data file under its
// exclusive lock, and has asked for client_host() before taking it.
void require_password(GameFile& file, int slot, std::string_view entered, int64_t now, int game,
                      const char* wrong_message);
// The same for the mail address of a reminder: `entered` must be the one
// registered for the slot; a wrong one counts as a wrong password does.
void require_registered_mail(GameFile& file, int slot, std::string_view entered, int64_t now,
                             int game);
