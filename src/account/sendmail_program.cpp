/*
 * Supplies the mail agent's path, which is fixed at build time.
 */
#include "account/sendmail_program.h"

#ifndef GAME_SENDMAIL_PATH
#error "GAME_SENDMAIL_PATH must name the mail transfer agent"
#endif

const char* sendmail_program() { return GAME_SENDMAIL_PATH; }
