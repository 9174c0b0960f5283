#pragma once
// Which host a move came from, for the game log: the web server's peer, or
// the client that a forwarding proxy names.

#include <string>

// Asked once per request; later calls return the same text.
const std::string& client_host();
