#include "game/turn_command.h"

#include "request/diagnostic_pages.h"

// Not built yet: answered as an unknown mode.
void turn_command() { form_dump_page(); }
