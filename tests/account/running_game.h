#pragma once
// Game 1 made running for the turn command: its times moved so that the
// present lies inside the first game, and the move pages as plain templates.

#include <ctime>
#include <string>

#include "account_site.h"

namespace account_test {

inline void make_running(const AccountSite& site) {
  std::string image = site.data();
  const auto now = static_cast<int32_t>(std::time(nullptr));
  put_le32(image, layout::STATE, 1);  // running
  put_le32(image, layout::START_TIME, now - 60);
  put_le32(image, layout::NEXT_START, now + 86400);
  site.set_data(image);
  for (const char* t : {"o_put.html", "o_put_error.html", "o_expl.html", "o_time.html", "o_mine.html",
                        "o_mine_error.html", "o_mine_expl.html", "o_mine_nothing.html"})
    site.write_file(t, std::string("move:") + t + "\n");
}

// A claim of the start cell (7, 7).
inline Fields turn(const std::string& name, const std::string& pass, const std::string& comment = "hi") {
  return {{"mode", "game"}, {"log", "1"}, {"name", name},       {"pass", pass},
          {"command", "0"}, {"x", "7"},   {"y", "7"},           {"coment", comment}};
}

inline bool is_move_page(const std::string& page) { return page.rfind("move:", 0) == 0; }

}  // namespace account_test
