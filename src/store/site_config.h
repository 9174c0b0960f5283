#pragma once
// The site's configuration, "game.conf" in the working directory:
// one "name = value" per line; blank lines and '#' comment lines ignored.
// The file is read at most once per request, and only when asked for.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct SiteConfig {
  std::optional<std::string> password_key_hex;  // as written, if present
  std::string trusted_forwarder_address;        // empty: no peer is trusted
  std::string credit_url;
  std::string credit_text;
};

constexpr const char* SITE_CONFIG_FILE = "game.conf";
constexpr const char* DEFAULT_CREDIT_URL = "./";
constexpr const char* DEFAULT_CREDIT_TEXT = "game.cgi";

// Parses the text of a game.conf; unknown names are ignored.
SiteConfig parse_site_config(std::string_view text);

// The configuration of this site; a missing file gives the defaults.
const SiteConfig& site_config();

// The 16 key bytes of password_key. A missing file or a key that is not
// 32 hexadecimal digits ends the request through fatal_error("game.conf").
const uint8_t* password_key();
