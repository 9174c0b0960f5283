#pragma once

// Path of the mail transfer agent that receives password reminders. The
// installed game.cgi always uses /usr/lib/sendmail; only a test build differs.
const char* sendmail_program();
