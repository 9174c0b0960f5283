#include "game/view_page.h"

#include "request/diagnostic_pages.h"

// Not built yet: answered as an unknown mode.
void view_page() { form_dump_page(); }
