#pragma once
// The one kind of address that a page links to from a stored text.

#include <string_view>

// An absolute http:// or https:// address (scheme in any case) with a host.
// Any other scheme, javascript: and data: among them, would run or open
// something from the page's link.
bool is_web_address(std::string_view text);
