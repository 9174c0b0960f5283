#include "account/reminder.h"

#include "request/diagnostic_pages.h"

// Not built yet: answered as an unknown mode.
void reminder_form_page() { form_dump_page(); }
void send_password_reminder() { form_dump_page(); }
