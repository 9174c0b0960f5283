#pragma once
// The numeric character reference that a text begins with: "&#" decimal
// digits or "&#x" (or "&#X") hex digits, then perhaps ';'. One scanner for
// the pages, which keep well-formed references, and for the checks of
// stored texts, which read them as a browser does.

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr uint64_t MAX_CODE_POINT = 0x10FFFF;

struct NumericReference {
  std::size_t length = 0;  // 0 when the text begins with none; the ';' counted
  uint64_t value = 0;      // stops growing past MAX_CODE_POINT: no digits overflow it
  bool closed = false;     // a ';' ends it
};

NumericReference scan_numeric_reference(std::string_view text);
