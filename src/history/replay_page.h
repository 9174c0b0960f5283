#pragma once
#include <cstdint>
#include <optional>
// The replay of one game at one step: "h_replay.html". which: 0 the current
// game, 1..9 an archive; step: an entry number, or none for the last.
void history_replay_page(uint32_t game, int which, std::optional<long long> step);
