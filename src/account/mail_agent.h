#pragma once
// Hands one message to the host's mail transfer agent.

#include <string>
#include <string_view>

// Starts sendmail_program() directly with the arguments "-i", "--" and
// `recipient`, pipes `message` to it and waits for it. Returns false, with
// `error` set, when the agent cannot be started, exits with a non-zero
// status or is killed (error 0 for these two), or does not take the whole
// message; the caller reports it.
[[nodiscard]] bool send_mail(const std::string& recipient, std::string_view message, int& error);
