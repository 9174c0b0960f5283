#include "account/game_settings.h"

#include "request/diagnostic_pages.h"

// Not built yet: answered as an unknown mode.
void settings_form_page() { form_dump_page(); }
void edit_settings() { form_dump_page(); }
