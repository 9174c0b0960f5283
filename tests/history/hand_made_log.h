#pragma once
// Log entries written by hand, in the game's wording, for logs that real
// play does not make: damaged, cut, foreign or contradicting ones.

#include <string>

#include "support/japanese_text.h"

namespace hand_log {

inline std::string start() {
  return "---------------------------------\n2026/12/01(Tue) 21:00" + euc(u8" ゲーム開始") +
         "\n---------------------------------\n";
}
inline std::string end() {
  std::string e = "\n";
  e += euc(u8"ゲーム終了。");
  e += "\n";
  return e;
}
inline std::string two(int n) {
  std::string s = std::to_string(n);
  if (s.size() < 2) s.insert(s.begin(), '0');
  return s;
}
inline std::string cell(int x, int y) { return "x:" + two(x) + " y:" + two(y) + " "; }
inline std::string who(const std::string& name, const std::string& comment) {
  return name + euc(u8"「") + comment + euc(u8"」") + "\n";
}
// x and y counted from 1, as the log has them.
inline std::string claim(int x, int y, int count, const std::string& name,
                         const std::string& host = "192.0.2.1", const std::string& comment = "go") {
  return "\n12/01 21:05 " + cell(x, y) + euc(u8"奪取:") + two(count) + "  host : " + host + "\n" +
         who(name, comment);
}
inline std::string lay_mine(const std::string& name) {
  return "\n12/01 21:06 " + euc(u8"地雷を設置") + " host : 192.0.2.1\n" + who(name, "m");
}
inline std::string step_on(int x, int y, const std::string& owner, const std::string& name) {
  return "\n12/01 21:07 " + cell(x, y) + owner + euc(u8"の地雷を踏む") + " host : 192.0.2.1\n" +
         who(name, "oops");
}

}  // namespace hand_log
