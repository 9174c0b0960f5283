#pragma once

// The standings table of the registered players, highest score first.
void print_ranking();
