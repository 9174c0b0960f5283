#pragma once
// Which host a move came from, for the game log: the web server's peer, or
// the client that a forwarding proxy names.

#include <string>

// Asked once per request; later calls return the same text.
const std::string& client_host();

// The web server's peer when the client that the log names is only what
// that peer claims (an X-Forwarded-For from other than the site's own
// proxy); empty otherwise. A limit per client counts this peer too, so that
// one peer cannot pass for many clients.
std::string claiming_peer();
