#pragma once

// mode=game: one player's claim or mine.
void turn_command();
