#include "game/turn_command.h"

#include <string>

#include "rules/password.h"
#include "rules/password_tries.h"
#include "rules/player_lookup.h"
#include "rules/text_checks.h"
#include "rules/board_rules.h"
#include "game/claim_move.h"
#include "rules/game_cycle.h"
#include "game/mine_move.h"
#include "store/stored_time.h"
#include "page/messages.h"
#include "page/output.h"
#include "page/template.h"
#include "io/time_text.h"
#include "request/client_host.h"
#include "request/form.h"
#include "store/game_file.h"
#include "store/game_state.h"
#include "store/layout.h"

namespace {

constexpr int COMMAND_CLAIM = 0, COMMAND_MINE = 1;

struct TurnForm {
  int game;
  std::string name, pass;
  int command;
  int x, y;
  std::string comment;
};

TurnForm read_turn_form() {
  return {form_int("log"), std::string(text_field("name")), std::string(text_field_bytes("pass")),
          form_int("command"), form_int("x"), form_int("y"), std::string(text_field("coment"))};
}

struct FormCheck {
  bool (*fails)(TurnForm& form);
  const char* message;  // EUC-JP
};

// Tried in this order; the first failure is the one reported. The tag test
// runs last, and leaves the comment cleaned for the move.
const FormCheck FORM_CHECKS[] = {
    {[](TurnForm& f) { return !valid_game_number(f.game); }, PARAMETER_BAD},
    {[](TurnForm& f) { return f.name.empty(); }, NAME_EMPTY},
    {[](TurnForm& f) { return f.name.size() > layout::LOOKUP_NAME_LIMIT; }, NAME_TOO_LONG},
    {[](TurnForm& f) { return !password_length_ok(f.pass.size()); }, PASSWORD_LENGTH_TURN},
    {[](TurnForm& f) { return f.command != COMMAND_CLAIM && f.command != COMMAND_MINE; },
     PARAMETER_BAD_SENTENCE},
    {[](TurnForm& f) { return f.comment.size() > layout::COMMENT_LIMIT; }, COMMENT_TOO_LONG},
    {[](TurnForm& f) { return has_control_bytes(f.comment); }, COMMENT_HAS_CONTROL},
    {[](TurnForm& f) { return has_format_characters(f.comment); }, COMMENT_HAS_FORMAT},
    {[](TurnForm& f) { return strip_tags(f.comment); }, COMMENT_HAS_TAG},
};

bool game_open_for_moves(int64_t now) {
  return int64_t{game_header.start_time} <= now && game_header.state == STATE_RUNNING;
}

// The caller has printed the page of the move that filled the board.
void finish_full_game(GameFile& file, uint32_t game, int64_t now) {
  end_game(game, now);
  game_header.last_update = to_stored_time(now);
  game_header.state = STATE_FINISHED;
  save_game(file);
}

}  // namespace

void turn_command() {
  print_cgi_header();
  TurnForm form = read_turn_form();
  for (const FormCheck& check : FORM_CHECKS) {
    if (check.fails(form)) show_template_page("o_error2.html", form.game, check.message);
  }
  // A reverse lookup can take as long as the resolver takes: had before the
  // game's lock, so that it never holds up the other requests on the game.
  client_host();
  const auto game = static_cast<uint32_t>(form.game);
  GameFile file = open_game_file(game, GameFileMode::update);
  load_game(file);
  // The one reading of the clock: the move and a game it ends share it.
  const int64_t now = now_seconds();
  if (!game_open_for_moves(now)) show_template_page("o_no_start.html", form.game, "");
  int slot = find_player(form.name);
  if (slot == 0) show_template_page("o_error2.html", form.game, NAME_UNKNOWN);
  require_password(file, slot, form.pass, now, form.game, PASSWORD_WRONG);
  // Counted from 1 in the form; 64-bit, so the smallest int loses nothing.
  long long x = static_cast<long long>(form.x) - 1, y = static_cast<long long>(form.y) - 1;
  if (form.command == COMMAND_CLAIM) {
    claim_move(file, game, slot, x, y, form.comment, now);
  } else {
    mine_move(file, game, slot, x, y, form.comment, now);
  }
  if (board_full()) finish_full_game(file, game, now);
  close_game_file(file);
}
