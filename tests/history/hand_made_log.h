#pragma once
// Log entries written by hand, in the game's wording, for logs that real
// play does not make: damaged, cut, foreign or contradicting ones.

#include <string>

#include "store/log_format.h"

namespace hand_log {

inline std::string start() { return log_format::start_entry("2026/12/01(Tue) 21:00") + "\n"; }
inline std::string end() { return std::string(log_format::END_ENTRY) + "\n"; }
inline std::string two(int n) {
  std::string s = std::to_string(n);
  if (s.size() < 2) s.insert(s.begin(), '0');
  return s;
}
inline std::string cell(int x, int y) {
  return std::string(log_format::CELL_X) + two(x) + std::string(log_format::CELL_Y) + two(y) + " ";
}
inline std::string who(const std::string& name, const std::string& comment) {
  return name + std::string(log_format::OPEN_QUOTE) + comment + std::string(log_format::CLOSE_QUOTE) + "\n";
}
// The first line of a move by its row of the wording, up to its host.
inline std::string move_line(const std::string& time, MoveEvent event, const std::string& cell_text,
                             const std::string& detail, const std::string& host) {
  const log_format::MoveWording& w = log_format::wording(event);
  return "\n" + time + " " + cell_text + std::string(w.lead) + detail + std::string(w.trail) +
         std::string(log_format::HOST_MARK) + host + "\n";
}
// x and y counted from 1, as the log has them.
inline std::string claim(int x, int y, int count, const std::string& name,
                         const std::string& host = "192.0.2.1", const std::string& comment = "go") {
  return move_line("12/01 21:05", MoveEvent::claim, cell(x, y), two(count), host) + who(name, comment);
}
inline std::string lay_mine(const std::string& name) {
  return move_line("12/01 21:06", MoveEvent::lay_mine, "", "", "192.0.2.1") + who(name, "m");
}
inline std::string step_on(int x, int y, const std::string& owner, const std::string& name) {
  return move_line("12/01 21:07", MoveEvent::claim_mine, cell(x, y), owner, "192.0.2.1") + who(name, "oops");
}

}  // namespace hand_log
