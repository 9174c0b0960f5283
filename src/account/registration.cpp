#include "account/registration.h"

#include "request/diagnostic_pages.h"

// Not built yet: answered as an unknown mode.
void registration_form_page() { form_dump_page(); }
void register_player() { form_dump_page(); }
