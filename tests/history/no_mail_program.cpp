// The history sends no mail; its tests link the library's mail code all the same.
#include "account/sendmail_program.h"

const char* sendmail_program() { return "/nonexistent/sendmail"; }
