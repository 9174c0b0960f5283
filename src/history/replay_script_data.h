#pragma once
// The replay's steps as data for the page's script, which steps through them
// without a reload: JSON inside <script type="application/json">, escaped
// for script data, so that no name can end the element or start markup.
//
// {"step":S,"last":L,"icons":[...],"hidden":[...],"names":[...],"steps":[[cell,kind,i,old,new,...],...]}
// steps[k] is entry k+1: the cell it names (map index, -1 for none), its
// kind (0 a move, 1 a blast, 2 the start or the end, which are no moves),
// then each changed cell's map index with its code before and after.
// icons[s-1] and names[s-1] belong to slot s of the replay. hidden: the
// cells that step L draws empty, as the game page draws its hidden mines.
// `roster` is the one the page's own replay had (history/replay.h), so that
// both read every mover line alike.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "history/game_logs.h"

void print_replay_script_data(const GameLog& log, int mine_range, std::vector<std::string> roster,
                              std::size_t last_good, long long step,
                              const std::vector<std::string>& names, const std::vector<int>& icons,
                              const std::vector<int>& hidden);

// A name or comment as a JSON string for script data, read by the script as
// the page shows it: a character reference that html_player_text keeps as
// its characters (a \u escape, a surrogate pair above U+FFFF);
// quotes, backslashes, control characters and < > & ' as \u escapes, so an
// escaped reference stays text; EUC-JP bytes as they are.
void out_script_player_text(std::string_view text);
