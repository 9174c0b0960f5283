/*
 * Prints the result page of a claim or a mine, and settles the comment beforehand. print_move_page
 * packs its arguments into a MovePage and gives print_template a callback, which looks up each
 * placeholder and runs its printer. Those printers read the loaded game as it stands, so the move
 * must be complete by then.
 */
#include "game/move_page.h"

#include <string_view>

#include "page/board_table.h"
#include "page/messages.h"
#include "page/output.h"
#include "page/ranking.h"
#include "page/template.h"
#include "io/time_text.h"
#include "store/game_state.h"

namespace {

constexpr int64_t REFRESH_MAX = 1800;

struct MovePage {
  MoveKind kind;
  uint32_t game;
  const PlayerRecord& mover;
  int64_t now;
  int captured;
  int mine_owner;
};

void print_refresh(const MovePage& p) {
  int64_t wait = int64_t{p.mover.next_turn} - p.now;
  // Seconds until the next claim, if between 0 and 1800: 400 prints 400, while 5000 or a time
  // already past prints 1800.
  out_decimal(wait >= 0 && wait <= REFRESH_MAX ? wait : REFRESH_MAX);
}

void print_nexttime(const MovePage& p) {
  out(local_time_text(p.mover.next_turn, p.kind == MoveKind::claim ? DATE_SECONDS : DATE_MINUTES));
}

struct MovePlaceholder {
  std::string_view name;
  // When false, the name counts as unknown on a mine's page.
  bool on_mine_page;
  void (*print)(const MovePage&);
};

// The names a move's page knows; any other is printed back in its braces.
constexpr MovePlaceholder MOVE_PLACEHOLDERS[] = {
    {"map", true, [](const MovePage&) { print_board({}); }},
    {"refresh", true, print_refresh},
    {"reload", true, [](const MovePage& p) { print_reload_link(static_cast<int>(p.game)); }},
    {"lastupdate", true, [](const MovePage&) { out(ctime_text(game_header.last_update)); }},
    {"user_gazou", true, [](const MovePage&) { print_ranking(); }},
    {"revers", false, [](const MovePage& p) { out_decimal(p.captured); }},
    {"nexttime", true, print_nexttime},
    {"now", false, [](const MovePage& p) { out(local_time_text(p.now, DATE_SECONDS)); }},
    {"mine_owner", true,
     [](const MovePage& p) { out_player_text(field_text(player_table[p.mine_owner].name)); }},
};

}  // namespace

void store_comment(int slot, std::string& comment) {
  if (comment.empty()) {
    // Changes the caller's string too, so the log entry made from it later shows this text.
    comment = NO_COMMENT;
  } else {
    set_field_text(player_table[slot].comment, comment);
  }
}

void print_move_page(MoveKind kind, const char* template_name, uint32_t game, int slot,
                     int64_t now, int captured, int mine_owner) {
  // The mover is held by reference, so the page shows the next_turn that the claim has just set.
  const MovePage page{kind, game, player_table[slot], now, captured, mine_owner};
  print_template(template_name, template_name, [&page](std::string_view name) {
    const MovePlaceholder* p = find_placeholder(MOVE_PLACEHOLDERS, name);
    // Returning false tells print_template that the name is not known here.
    if (p == nullptr || (page.kind == MoveKind::mine && !p->on_mine_page)) return false;
    p->print(page);
    return true;
  });
}
