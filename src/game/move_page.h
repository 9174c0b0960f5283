#pragma once
// Pieces that both moves share: the comment and the result page.

#include <cstdint>
#include <string>

enum class MoveKind { claim, mine };

// A non-empty comment is stored in the slot; an empty one becomes
// "(コメント無し)" for the log and leaves the stored comment alone.
void store_comment(int slot, std::string& comment);

void print_move_page(MoveKind kind, const char* template_name, uint32_t game, int slot,
                     int64_t now, int captured, int mine_owner);
