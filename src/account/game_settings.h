#pragma once

void settings_form_page();  // mode=admin_s
void edit_settings();       // mode=edit
