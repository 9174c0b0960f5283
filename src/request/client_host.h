#pragma once
// Which host a move came from, for the game log: the web server's peer, or
// the client that a forwarding proxy names.

#include <optional>
#include <string>

// Asked once per request; later calls return the same text.
const std::string& client_host();

bool behind_proxy();
bool use_direct_address();
// The resolver's official name of a dotted IPv4 address, if it has one.
std::optional<std::string> reverse_lookup(const char* address);
