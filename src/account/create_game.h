#pragma once

void create_game();  // mode=create
