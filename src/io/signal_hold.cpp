/*
 * A flag and one saved signal mask pair the hold with its release.
 */
#include "io/signal_hold.h"

#include <signal.h>

namespace {

constexpr int HELD_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGXCPU};

bool held = false;
sigset_t mask_before;

}  // namespace

void hold_signals() {
  // Blocking again would overwrite mask_before with the mask that already blocks them.
  if (held) return;
  sigset_t set;
  sigemptyset(&set);
  for (int s : HELD_SIGNALS) sigaddset(&set, s);
  held = sigprocmask(SIG_BLOCK, &set, &mask_before) == 0;
}

void release_signals() {
  if (!held) return;
  held = false;
  (void)sigprocmask(SIG_SETMASK, &mask_before, nullptr);
}
