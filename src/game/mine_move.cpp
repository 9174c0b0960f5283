/*
 * Lays a mine on the loaded game's board, or sets off the one already hidden in the chosen cell.
 * mine_move refuses a bad cell or an empty stock first, takes one mine from the stock, and leaves
 * the board to lay_mine or set_off_hidden_mine. Their MineResult supplies the log entry and the
 * page, after a recount and a save. Unlike a claim, this neither tests nor moves next_turn.
 */
#include "game/mine_move.h"

#include "rules/board_rules.h"
#include "game/move_log.h"
#include "game/move_page.h"
#include "game/stored_count.h"
#include "store/game_log.h"
#include "store/game_state.h"

namespace {

struct MineResult {
  const char* page;
  int mine_owner;
  std::string entry;
};

// A hidden mine lies in the cell: it goes off, and the mine in hand is spent.
MineResult set_off_hidden_mine(int slot, int owner, int x, int y, const MoveLogContext& log) {
  explode(slot, owner, x, y);
  // A crater whoever owned the mine, whereas a claim that hits another player's mine gives that
  // player the cell. Written after the blast, which leaves mine codes standing.
  board_cell(x, y) = CELL_CRATER;
  count_down(player_table[owner].mines_buried);
  const MoveDetail detail{.captured = 0, .owner = field_text(player_table[owner].name)};
  std::string entry = owner == slot ? move_entry(MoveEvent::lay_on_own_mine, log)
                                    : move_entry(MoveEvent::lay_on_mine, log, detail);
  return {"o_mine_expl.html", owner, entry};
}

MineResult lay_mine(int slot, int x, int y, const MoveLogContext& log) {
  count_up(player_table[slot].mines_buried);
  // A mine is its owner's slot negated: slot 3 stores -3, and hidden_mine_owner turns that back
  // into 3.
  board_cell(x, y) = static_cast<int8_t>(-slot);
  return {"o_mine.html", 0, move_entry(MoveEvent::lay_mine, log)};
}

}  // namespace

void mine_move(GameFile& file, uint32_t game, int slot, long long x, long long y,
               std::string comment, int64_t now) {
  PlayerRecord& mover = player_table[slot];
  if (!can_lay_mine(x, y, slot)) {
    print_move_page(MoveKind::mine, "o_mine_error.html", game, slot, now, 0, 0);
    return;
  }
  if (mover.mines_left <= 0) {  // a negative count in the file holds no mine either
    print_move_page(MoveKind::mine, "o_mine_nothing.html", game, slot, now, 0, 0);
    return;
  }
  --mover.mines_left;
  // can_lay_mine holds only for on-board cells.
  int cx = static_cast<int>(x), cy = static_cast<int>(y);
  // Read before either outcome overwrites the cell.
  int owner = hidden_mine_owner(cx, cy);
  store_comment(slot, comment);
  MoveLogContext log = move_log_context(now, cx, cy, slot, comment);
  MineResult result = owner != 0 ? set_off_hidden_mine(slot, owner, cx, cy, log)
                                 : lay_mine(slot, cx, cy, log);
  append_log(result.entry, game);
  recount_scores();
  save_game(file);
  print_move_page(MoveKind::mine, result.page, game, slot, now, 0, result.mine_owner);
}
