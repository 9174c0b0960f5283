#pragma once
// Checks on names, addresses and passwords, and look-ups in the player table.

#include <string>
#include <string_view>

// Removes tags in place; true when the text held a '<'.
bool strip_tags(std::string& text);
bool valid_mail(std::string_view address);
// XOR with the 16-byte password_key of game.conf; its own inverse. `out`
// has room for 17 bytes and is NUL-terminated.
void scramble_password(char* out, const char* in);
// Slot 1..player_count with that name / icon, or 0.
int find_player(std::string_view name);
int find_icon_owner(int icon);
