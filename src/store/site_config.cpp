/*
 * Loads the site's settings once and hands them out. The first call of site_config or password_key
 * runs loaded(), which reads and parses the file and keeps the result, good or not, for the life
 * of the process. password_key also turns the key's hexadecimal text into bytes, and it alone ends
 * the request over a bad file.
 */
#include "store/site_config.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "io/file_io.h"
#include "io/regular_file.h"
#include "store/fatal_error.h"

namespace {

std::string_view trim(std::string_view s) {
  const char* ws = " \t\r\n\f\v";
  std::size_t b = s.find_first_not_of(ws);
  // Text of nothing but white space ends here; substr from npos would throw.
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct Loaded {
  int open_error = 0;
  SiteConfig values;
};

const Loaded& loaded() {
  static const Loaded l = [] {
    Loaded r;
    const OpenedFile f = open_regular_file(SITE_CONFIG_FILE, O_RDONLY);
    const int fd = f.fd;
    if (fd < 0) {
      // The error is kept beside the defaults, so that password_key can report why there is no
      // key.
      r.open_error = f.error;
      r.values = parse_site_config("");
      return r;
    }
    // A read cut short is no settings at all, as a file that holds no key:
    // a key read in part would scramble passwords no later request matches.
    int read_error = 0;
    std::string text = read_whole(fd, read_error);
    close(fd);
    r.values = parse_site_config(read_error == 0 ? text : "");
    return r;
  }();
  return l;
}

}  // namespace

SiteConfig parse_site_config(std::string_view text) {
  SiteConfig s;
  s.credit_url = DEFAULT_CREDIT_URL;
  s.credit_text = DEFAULT_CREDIT_TEXT;
  while (!text.empty()) {
    std::size_t eol = text.find('\n');
    std::string_view line = trim(text.substr(0, eol));
    // A last line without a line end must empty the text: npos + 1 wraps to 0, and the loop would
    // take the same line for ever.
    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    if (line.empty() || line[0] == '#') continue;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view name = trim(line.substr(0, eq));
    // Only the first '=' splits, so "credit_url = a=b" gives "a=b". A name given twice keeps its
    // last value.
    std::string value(trim(line.substr(eq + 1)));
    if (name == "password_key") s.password_key_hex = value;
    else if (name == "trusted_forwarder_address") s.trusted_forwarder_address = value;
    else if (name == "credit_url") s.credit_url = value;
    else if (name == "credit_text") s.credit_text = value;
  }
  return s;
}

const SiteConfig& site_config() { return loaded().values; }

const uint8_t* password_key() {
  static uint8_t key[16];
  static bool ready = false;
  if (ready) return key;
  const Loaded& l = loaded();
  const std::optional<std::string>& hex = l.values.password_key_hex;
  // The code below relies on fatal_error not returning: it dereferences hex and reads 32 digits.
  if (!hex || hex->size() != 32) fatal_error(SITE_CONFIG_FILE, l.open_error);
  for (int i = 0; i < 16; ++i) {
    int hi = hex_value((*hex)[2 * i]), lo = hex_value((*hex)[2 * i + 1]);
    if (hi < 0 || lo < 0) fatal_error(SITE_CONFIG_FILE, 0);
    // The digits "3f" give 3 * 16 + 15 = 63.
    key[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  ready = true;
  return key;
}
