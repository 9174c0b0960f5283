#pragma once

void reminder_form_page();      // mode=rq_pass_s
void send_password_reminder();  // mode=rq_pass
