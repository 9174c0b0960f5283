/*
 * Plays one claim on the loaded game, from its refusal to its result page. claim_move turns away
 * an early or impossible claim before anything changes, then sets the times and the comment, and
 * lets set_off_mine or take_cell change the board. Either one hands back a ClaimResult, from which
 * the log entry and the page are made. Scores are recounted after the board has changed and before
 * the save, so file and page agree.
 */
#include "game/claim_move.h"

#include "rules/board_rules.h"
#include "game/mine_rules.h"
#include "game/move_log.h"
#include "game/move_page.h"
#include "game/stored_count.h"
#include "store/stored_time.h"
#include "store/game_log.h"
#include "store/game_state.h"

namespace {

// The wait before the next claim: a full turn less the lateness of this one,
// but at least half a turn.
int64_t next_wait(int64_t now, int64_t old_next_turn) {
  int64_t turn = game_header.turn_seconds;
  // With a turn of 600 seconds, a claim 100 seconds late waits 500; one 400 seconds late would
  // wait 200 and is held to 300.
  int64_t wait = turn - (now - old_next_turn);
  return wait < turn / 2 ? turn / 2 : wait;
}

struct ClaimResult {
  const char* page;
  int captured;
  int mine_owner;
  std::string entry;
};

// The cell hides a mine: it goes off instead of the claim.
ClaimResult set_off_mine(int slot, int owner, int x, int y, const MoveLogContext& log) {
  // The blast leaves mine codes as they are, so the cell itself still holds the mine and is
  // written afterwards: a crater for the mover's own mine, otherwise a cell of the mine's owner.
  explode(slot, owner, x, y);
  count_down(player_table[owner].mines_buried);
  if (owner == slot) {
    board_cell(x, y) = CELL_CRATER;
    return {"o_expl.html", 0, owner, move_entry(MoveEvent::claim_own_mine, log)};
  }
  board_cell(x, y) = static_cast<int8_t>(owner);
  const MoveDetail detail{.captured = 0, .owner = field_text(player_table[owner].name)};
  return {"o_expl.html", 0, owner, move_entry(MoveEvent::claim_mine, log, detail)};
}

ClaimResult take_cell(int slot, int x, int y, const MoveLogContext& log) {
  // capture_all needs the claimed cell to carry the slot already. Its count leaves that cell out,
  // so only turned cells earn the bonus mine.
  board_cell(x, y) = static_cast<int8_t>(slot);
  int captured = capture_all(x, y, slot);
  if (captured >= game_header.mine_bonus) count_up(player_table[slot].mines_left);
  const MoveDetail detail{.captured = captured, .owner = {}};
  return {"o_put.html", captured, 0, move_entry(MoveEvent::claim, log, detail)};
}

}  // namespace

void claim_move(GameFile& file, uint32_t game, int slot, long long x, long long y,
                std::string comment, int64_t now) {
  PlayerRecord& mover = player_table[slot];
  if (now < mover.next_turn) {
    print_move_page(MoveKind::claim, "o_time.html", game, slot, now, 0, 0);
    return;
  }
  if (!can_claim(x, y, slot)) {
    print_move_page(MoveKind::claim, "o_put_error.html", game, slot, now, 0, 0);
    return;
  }
  // can_claim holds only for on-board cells.
  int cx = static_cast<int>(x), cy = static_cast<int>(y);
  // Worked out from the old next_turn, which is overwritten below.
  int64_t wait = next_wait(now, mover.next_turn);
  mover.last_turn = to_stored_time(now);
  game_header.last_update = to_stored_time(now);
  mover.next_turn = to_stored_time(now + wait);
  // Comes before the log context, which must show the text put in place of an empty comment.
  store_comment(slot, comment);
  MoveLogContext log = move_log_context(now, cx, cy, slot, comment);
  int owner = hidden_mine_owner(cx, cy);
  ClaimResult result = owner != 0 ? set_off_mine(slot, owner, cx, cy, log)
                                  : take_cell(slot, cx, cy, log);
  append_log(result.entry, game);
  recount_scores();
  save_game(file);
  print_move_page(MoveKind::claim, result.page, game, slot, now, result.captured,
                  result.mine_owner);
}
