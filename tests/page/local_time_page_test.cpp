// The times on the game page through the real binary, in the zone that TZ
// and TZDIR name, as the C library shows them: zone files read by the
// program itself and everything it leaves to the C library.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <ctime>
#include <string>

#include "store/game_state.h"
#include "support/c_library_time.h"
#include "support/cgi_runner.h"
#include "support/game_image.h"
#include "support/tzif_bytes.h"

namespace {

const std::string FOOTER = "<p align=\"right\"><a href=\"./\" target=\"_blank\">game.cgi</a></p>\n";
constexpr const char* DATE_MINUTES = "%Y/%m/%d(%a) %H:%M";

// A running game that started at `start`, updated 50 s later, and ends
// after INT32_MAX seconds (in 2093, past every zone file's transitions).
void write_running_game(const CgiSite& site, int64_t start) {
  reset_game_state();
  game_header.turn_seconds = 600;
  game_header.end_seconds = INT32_MAX;
  game_header.restart_seconds = 86400;
  game_header.start_time = static_cast<int32_t>(start);
  game_header.last_update = static_cast<int32_t>(start + 50);
  game_header.state = STATE_RUNNING;
  site.write_file("data0001.cgi", game_image());
}

// A zone of its own: +05:45 from 1990, and +05:45 by its closing rule.
std::string own_zone() {
  TzifFields s;
  s.types = {{19800, 0, 0}, {20700, 0, 6}};
  s.abbreviations = std::string("+0530\0+0545\0", 12);
  s.transitions = {631152000};
  s.transition_types = {1};
  s.footer = "\n<+0545>-5:45\n";
  return tzif_bytes(s);
}

TEST(LocalTimePage, TimesFollowTheZoneAsTheCLibraryShowsThem) {
  struct Case {
    const char* tz;  // null: unset
    bool own_tzdir;  // TZDIR names the site's zones/ directory
  };
  const Case cases[] = {
      {nullptr, false},
      {"UTC", false},
      {"Asia/Tokyo", false},
      {":Asia/Tokyo", false},
      {"/usr/share/zoneinfo/Europe/Berlin", false},
      {"America/New_York", false},
      {"Test/Zone", true},  // a file under TZDIR
      {"JST-9", false},     // a rule, no file
      {"<+0545>-5:45", false},
      {"right/Europe/London", false},  // leap seconds
      {"Missing/Zone", false},
      {"", false},
      {":", false},
  };
  const int64_t start = static_cast<int64_t>(std::time(nullptr)) - 100;
  for (const Case& c : cases) {
    CgiSite site;
    site.write_file("o_view.html", "{lastupdate}|{start_time}|{end_time}\n");
    ASSERT_EQ(mkdir(site.path("zones").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(site.path("zones/Test").c_str(), 0755), 0);
    site.write_file("zones/Test/Zone", own_zone());
    write_running_game(site, start);
    const std::string tzdir = site.path("zones");

    CgiEnv env = CgiSite::get_env("log=1", {{"TZ", c.tz ? c.tz : ""}});
    if (c.own_tzdir) env.emplace_back("TZDIR", tzdir);
    if (!c.tz) std::erase_if(env, [](const auto& kv) { return kv.first == "TZ"; });
    const CgiResult r = site.run(env);

    ScopedTz tz(c.tz, c.own_tzdir ? tzdir.c_str() : nullptr);
    const std::string expected = c_local_time_text(start + 50, DATE_MINUTES) + "|" +
                                 c_local_time_text(start, DATE_MINUTES) + "|" +
                                 c_local_time_text(start + INT32_MAX, DATE_MINUTES) + "\n";
    EXPECT_EQ(page_body(r), expected + FOOTER) << (c.tz ? c.tz : "(unset)");
  }
}

}  // namespace
