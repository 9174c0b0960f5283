#pragma once

void registration_form_page();  // mode=user_s
void register_player();         // mode=new_user
