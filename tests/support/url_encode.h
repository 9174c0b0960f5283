#pragma once
// Form values as a browser sends them: every byte but letters, digits and
// - . _ @ as a %XX escape.

#include <cctype>
#include <string>
#include <string_view>

inline std::string url_encode(std::string_view bytes) {
  static const char* hex = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : bytes) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '@') {
      s += static_cast<char>(c);
    } else {
      s += '%';
      s += hex[c >> 4];
      s += hex[c & 15];
    }
  }
  return s;
}
