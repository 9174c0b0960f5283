#pragma once
// Checks on names, addresses and passwords, and look-ups in the player table.

#include <string>
#include <string_view>

// Removes tags in place; true when the text held a '<'.
bool strip_tags(std::string& text);
bool valid_mail(std::string_view address);
// True when the text holds a C0 control byte (0x00-0x1F) or DEL (0x7F): a
// line end would start a false line of the log, an escape would switch the
// reminder mail's character set. No byte of an EUC-JP character is one.
bool has_control_bytes(std::string_view text);
// XOR with the 16-byte password_key of game.conf; its own inverse. `out`
// has room for 17 bytes and is NUL-terminated.
void scramble_password(char* out, const char* in);
// Slot 1..player_count with that name / icon, or 0.
int find_player(std::string_view name);
int find_icon_owner(int icon);
