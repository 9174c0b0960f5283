#pragma once
// How often one player may have the password mailed: a reminder mails the
// player's registered address, which whoever registered the name chose, so
// without a limit the game mails any address as often as it is asked to.

#include <cstdint>

constexpr int64_t REMINDER_INTERVAL_SECONDS = 600;

// True when a reminder may go out at `now`, the last one having been mailed
// at `last_sent` (0: never). Refused within ten minutes of the last one on
// either side, so that a clock set back a little still allows no second
// mail, while a stored time far ahead of the clock (one that was wrong, or
// a damaged file) holds nobody back for longer than twenty minutes.
bool reminder_due(int32_t last_sent, int64_t now);
