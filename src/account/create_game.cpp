#include "account/create_game.h"

#include "request/diagnostic_pages.h"

// Not built yet: answered as an unknown mode.
void create_game() { form_dump_page(); }
