#include "account/reminder_limit.h"

bool reminder_due(int32_t last_sent, int64_t now) {
  const int64_t since = now - last_sent;  // 64-bit: no stored value overflows it
  return since >= REMINDER_INTERVAL_SECONDS || since <= -REMINDER_INTERVAL_SECONDS;
}
