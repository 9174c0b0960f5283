#pragma once
// Hands one message to the host's mail transfer agent.

#include <string>
#include <string_view>

// Starts sendmail_program() directly with the arguments "--" and
// `recipient`, pipes `message` to it and waits for it. An agent that cannot
// be started, exits with a non-zero status or is killed, or that does not
// take the whole message, ends the request through fatal_error("sendmail").
void send_mail(const std::string& recipient, std::string_view message);
