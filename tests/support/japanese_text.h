#pragma once
// Texts for the checks: written in UTF-8 in the tests and compared as the
// EUC-JP (pages, stored data, log) or ISO-2022-JP (mail) bytes the program
// writes; glibc's iconv is the independent converter.

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>

// iconv's conversion of the whole text, ending in the initial state; nullopt
// when iconv refuses a byte sequence (an unassigned code, a cut character).
inline std::optional<std::string> iconv_convert(const char* from, const char* to, std::string_view text) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv has no " << from << " to " << to;
    return std::nullopt;
  }
  std::string in(text), out(in.size() * 8 + 16, '\0');
  char* src = in.data();
  char* dst = out.data();
  std::size_t src_left = in.size(), dst_left = out.size();
  bool ok = iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<std::size_t>(-1) && src_left == 0 &&
            iconv(cd, nullptr, nullptr, &dst, &dst_left) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(out.size() - dst_left);
  return out;
}

// A UTF-8 text that the test means to be convertible.
inline std::string converted_from_utf8(const char* to, std::string_view utf8) {
  std::optional<std::string> text = iconv_convert("UTF-8", to, utf8);
  if (!text) {
    ADD_FAILURE() << "not convertible to " << to << ": " << utf8;
    return {};
  }
  return *text;
}

inline std::string_view as_chars(std::u8string_view utf8) {
  return {reinterpret_cast<const char*>(utf8.data()), utf8.size()};
}

inline std::string euc(std::string_view utf8) { return converted_from_utf8("EUC-JP", utf8); }
inline std::string euc(std::u8string_view utf8) { return euc(as_chars(utf8)); }
inline std::string jis(std::u8string_view utf8) { return converted_from_utf8("ISO-2022-JP", as_chars(utf8)); }
