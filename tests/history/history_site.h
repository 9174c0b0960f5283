#pragma once
// A site with game.cgi and history.cgi side by side on the site's own
// history templates: games are played through game.cgi, and history.cgi
// reads what they left.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "game/move_site.h"
#include "history/history_messages.h"

inline std::string site_file(const char* name) {
  std::ifstream in(std::string(GAME_SITE_DIR) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class HistorySite : public MoveSite {
 protected:
  void SetUp() override {
    MoveSite::SetUp();
    save();
    site.write_file("o_view.html", "view:{message}\n");
    for (const char* t : {"h_list.html", "h_replay.html", "h_error.html"}) site.write_file(t, site_file(t));
  }

  // Two players in the data file: "taro" owns (7,7) counted from 1, as a
  // log's first claim leaves it; "hana" owns nothing yet and may claim a
  // start cell.
  void save_taro_and_hana() {
    add_player("taro");
    add_player("hana");
    cell(6, 6) = 1;
    save();
  }

  CgiResult history(std::string_view query, const CgiEnv& extra = {}) const {
    return site.run(CgiSite::get_env(query, extra), {}, HISTORY_CGI_PATH);
  }

  // The page after the history's CGI header; the status line, if any, in *status.
  static std::string history_body(const CgiResult& r, std::string* status = nullptr) {
    const std::size_t end = r.out.find("\n\n");
    if (end == std::string::npos) {
      ADD_FAILURE() << "no CGI header:\n" << r.out.substr(0, 300) << r.err;
      return r.out;
    }
    std::string header = r.out.substr(0, end);
    EXPECT_NE(header.find("Content-type: text/html; charset=EUC-JP"), std::string::npos) << header;
    if (status != nullptr) {
      const std::size_t s = header.find("Status: ");
      *status = s == std::string::npos ? "200" : header.substr(s + 8, 3);
    }
    return r.out.substr(end + 2);
  }

  // The image each board cell of a replay page shows, by map index.
  static std::vector<std::string> board_images(const std::string& page) {
    std::vector<std::string> images;
    for (int i = 0; i < BOARD_CELLS; ++i) {
      const std::string at = "id=\"c" + std::to_string(i) + "\" src=\"gifs/";
      const std::size_t p = page.find(at);
      if (p == std::string::npos) {
        images.push_back("?");
        continue;
      }
      const std::size_t from = p + at.size();
      images.push_back(page.substr(from, page.find(".gif", from) - from));
    }
    return images;
  }
};
