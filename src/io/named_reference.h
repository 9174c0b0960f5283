#pragma once
// Named character references ("&amp;", "&zwj;", "&not" without its ';')
// read as a browser reads them in a page's text: the longest name of the
// browser's list that follows the '&'.

#include <cstddef>
#include <cstdint>
#include <string_view>

struct NamedReference {
  std::size_t length = 0;  // 0 when the text begins with none; the '&' and any ';' counted
  uint32_t code_points[2] = {0, 0};
  int count = 0;  // 1 or 2 code points
};

NamedReference scan_named_reference(std::string_view text);
