#include "game/view_page.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "game/view_schedule.h"
#include "page/board_table.h"
#include "page/credit_footer.h"
#include "page/log_tail.h"
#include "page/messages.h"
#include "page/output.h"
#include "page/ranking.h"
#include "page/template.h"
#include "page/web_address.h"
#include "io/time_text.h"
#include "request/form.h"
#include "rules/board_rules.h"
#include "store/game_file.h"
#include "store/game_state.h"
#include "store/site_config.h"

namespace {

// The game page lets a click choose every cell that somebody may claim;
// whether the chooser may is checked when the move comes.
bool claimable_by_anybody(int x, int y) { return can_claim(x, y, 0); }

constexpr int32_t MAX_REFRESH_SECONDS = 1800;

struct ViewContext {
  int game;
  std::string message;
};

void print_time(int64_t t) { out(local_time_text(t, DATE_MINUTES)); }

// Stands in the template's href="...". A value stored before addresses were
// checked is escaped, so it cannot end the attribute, and one that is no web
// address (javascript:...) is left out, so a click cannot run it.
void print_home_page() {
  const std::string_view hp = field_text(game_header.hp);
  if (is_web_address(hp)) out_html_attr(hp);
}

struct Placeholder {
  std::string_view name;
  void (*print)(const ViewContext& view);
};

// The placeholders of "o_view.html"; any other name prints back in braces.
constexpr Placeholder VIEW_PLACEHOLDERS[] = {
    {"refresh",
     [](const ViewContext&) {
       int32_t t = game_header.turn_seconds;
       out_decimal(t < MAX_REFRESH_SECONDS ? t : MAX_REFRESH_SECONDS);
     }},
    {"map", [](const ViewContext&) { print_board(claimable_by_anybody); }},
    {"reload", [](const ViewContext& v) { print_reload_link(v.game); }},
    {"new_user",
     [](const ViewContext& v) {
       out("game.cgi?mode=user_s&log=");
       out_decimal(v.game);
     }},
    {"rq_pass",
     [](const ViewContext& v) {
       out("game.cgi?mode=rq_pass_s&log=");
       out_decimal(v.game);
     }},
    {"log", [](const ViewContext& v) { print_log_field(v.game); }},
    {"lastupdate", [](const ViewContext&) { print_time(game_header.last_update); }},
    {"start_time", [](const ViewContext&) { print_time(game_header.start_time); }},
    {"end_time",
     [](const ViewContext&) { print_time(int64_t{game_header.start_time} + game_header.end_seconds); }},
    {"turn_time_hh", [](const ViewContext&) { out_decimal(game_header.turn_seconds / 3600); }},
    {"turn_time_mm", [](const ViewContext&) { out_decimal(game_header.turn_seconds / 60 % 60); }},
    {"user_gazou", [](const ViewContext&) { print_ranking(); }},
    {"hp", [](const ViewContext&) { print_home_page(); }},
    {"bbs", [](const ViewContext& v) { print_log(static_cast<uint32_t>(v.game)); }},
    {"message", [](const ViewContext& v) { out(v.message); }},
};

bool fill_view(const ViewContext& view, std::string_view name) {
  return fill_placeholder(VIEW_PLACEHOLDERS, name, view);
}

// Runs the schedule under the data file's lock and saves what it changed,
// each end and start of a game as it is made.
std::string advance_schedule(uint32_t game, int64_t (*clock)()) {
  GameFile file = open_game_file(game, GameFileMode::update);
  load_game(file);
  ScheduleResult r = run_schedule(game, clock(), [&file] { save_game(file); });
  if (r.changed) save_game(file);
  close_game_file(file);
  return r.message;
}

void print_view(const ViewContext& view) {
  const SiteConfig& config = site_config();
  CreditFooter footer(CreditFooter::paragraph(config.credit_url, config.credit_text));
  print_template(
      "o_view.html", "game_view", [&](std::string_view name) { return fill_view(view, name); },
      [&](std::string_view rest) { footer.print_rest(rest); });
  footer.finish();
}

}  // namespace

void view_page() { view_page_with_clock(now_seconds); }

void view_page_with_clock(int64_t (*clock)()) {
  print_cgi_header();
  int game = form_int("log");
  if (!valid_game_number(game)) {
    show_template_page("o_error.html", game, PARAMETER_BAD_STOP);
  }
  ViewContext view{game, advance_schedule(static_cast<uint32_t>(game), clock)};
  print_view(view);
}
