/*
 * Registers new players in a game: one request prints the form with the icons still free, the
 * other checks the entered fields and adds the player. Both load the game into game_header and
 * player_table and refuse a finished or full one. The form reserves nothing, so the registering
 * request makes these checks again on a freshly loaded game. It holds the file open for update
 * from the load to the save, which keeps two registrations from taking the same slot, name or
 * icon.
 */
#include "account/registration.h"

#include <string>

#include "rules/field_checks.h"
#include "rules/password.h"
#include "rules/player_lookup.h"
#include "rules/text_checks.h"
#include "store/stored_time.h"
#include "page/messages.h"
#include "page/output.h"
#include "page/template.h"
#include "io/time_text.h"
#include "request/form.h"
#include "store/fatal_error.h"
#include "store/game_file.h"
#include "store/game_state.h"
#include "store/layout.h"

namespace {

// Bounds both the icons the form offers and the numbers a registration may carry, so the two stay
// in step.
constexpr int ICON_COUNT = 20;
constexpr int ICONS_PER_ROW = 5;
constexpr char NEW_PLAYER_COMMENT[] = "&nbsp";

// A damaged file may hold any max_players; the table has 20 player slots.
bool registration_full() {
  // add_player relies on this bound for its table index: with a limit of 20, a count of 19 still
  // gives slot 20, while a count of 20 or more is full. A stored maximum of 50 is cut to
  // MAX_PLAYERS.
  const int limit = game_header.max_players < MAX_PLAYERS ? game_header.max_players : MAX_PLAYERS;
  return game_header.player_count >= limit;
}

// The refusals that both modes make once the game is loaded.
void refuse_closed_game(int game) {
  // Tested first, so a game that is both finished and full is reported as finished.
  if (game_header.state == STATE_FINISHED) show_template_page("o_no_start.html", game, "");
  if (registration_full()) show_template_page("o_error.html", game, REGISTRATION_FULL);
}

struct Registration {
  std::string name;
  std::string_view mail, pass1, pass2;
  int icon;
};

// Steps after the tag test of the name, in order.
std::optional<std::string> first_failed_check(const Registration& r) {
  // Each row pairs a condition that must hold with the message for its failure, and the order
  // decides which message wins: an empty name with icon 0 reports the name. All conditions are
  // evaluated while the list is built, before first_failure runs, so each must cope with any
  // input; find_icon_owner, for one, is called even with an icon out of range.
  auto failure = first_failure({
      {!r.name.empty(), NAME_EMPTY},
      {r.name.size() <= layout::NAME_LIMIT, NAME_TOO_LONG},
      {!has_control_bytes(r.name), NAME_HAS_CONTROL},
      {!name_has_format_characters(r.name), NAME_HAS_FORMAT},
      {!has_log_quotes(r.name), NAME_HAS_LOG_QUOTE},
      {!has_held_character_references(r.name), NAME_HAS_REFERENCE},
      {!name_has_edge_space(r.name), NAME_EDGE_SPACE},
      {!name_skeleton(r.name).empty(), NAME_EMPTY},
      {r.icon >= 1 && r.icon <= ICON_COUNT, ICON_NOT_CHOSEN},
      {find_player(r.name) == 0, NAME_TAKEN},
      {!looks_like_a_roster_name(r.name), NAME_LOOKS_TAKEN},
      {find_icon_owner(r.icon) == 0, ICON_TAKEN},
      {mail_fits(r.mail), MAIL_TOO_LONG},
      {!has_control_bytes(r.mail), MAIL_HAS_CONTROL},
      {!has_format_characters(r.mail), MAIL_HAS_FORMAT},
      {r.mail.empty() || valid_mail(r.mail), MAIL_WRONG},
  });
  if (failure) return failure;
  return new_password_failure(r.pass1, r.pass2, {PASSWORD_MISMATCH_REGISTRATION});
}

// Changes only the loaded game; the caller saves it. The caller must already have refused a full
// game and checked the fields, since nothing is tested here.
void add_player(const Registration& r, int64_t now) {
  const int32_t stored_now = to_stored_time(now);
  // Incremented before use because slot 0 is the administrator's: the first player of an empty
  // game gets slot 1.
  const int slot = ++game_header.player_count;
  PlayerRecord& p = player_table[slot];
  set_field_text(p.name, r.name);
  scramble_password(p.password, r.pass1.data());
  set_field_text(p.mail, r.mail);
  set_field_text(p.comment, NEW_PLAYER_COMMENT);
  p.mines_left = game_header.mine_count;
  p.icon = r.icon;
  p.last_turn = p.next_turn = stored_now;
  // The slot's earlier player's reminders and wrong passwords are not this one's.
  p.reminder_sent = 0;
  // Zero lies before the current time, so the password check counts no wrong tries and all five
  // are open.
  p.wrong_passwords_until = 0;
  game_header.last_update = stored_now;
}

void print_icon_choices() {
  int written = 0;
  for (int icon = 1; icon <= ICON_COUNT; ++icon) {
    // Taken icons are skipped before the counter moves, so rows fill up without gaps: with 2 and 3
    // taken, the first row holds 1, 4, 5, 6 and 7.
    if (find_icon_owner(icon) != 0) continue;
    out("<input type=\"radio\" name=\"icon\" value=\"");
    out_decimal(icon);
    out("\"><img src=\"gifs/");
    out_decimal(icon, 2);
    out(".gif\" width=\"32\" height=\"32\">\n");
    if (++written % ICONS_PER_ROW == 0) out("<br>\n");
  }
}

// Here the context handed to each printer is just the game number.
struct RegistrationPlaceholder {
  std::string_view name;
  void (*print)(const int& game);
};

constexpr RegistrationPlaceholder REGISTRATION_PLACEHOLDERS[] = {
    {"log", [](const int& game) { print_log_field(game); }},
    {"gazou", [](const int&) { print_icon_choices(); }},
};

}  // namespace

void registration_form_page() {
  print_cgi_header();
  const int game = form_int("log");
  if (!valid_game_number(game)) show_template_page("o_error.html", game, PARAMETER_BAD);
  load_game_to_read(static_cast<uint32_t>(game));
  refuse_closed_game(game);
  print_template("o_user_s.html", "user_s", [game](std::string_view name) {
    return fill_placeholder(REGISTRATION_PLACEHOLDERS, name, game);
  });
}

void register_player() {
  print_cgi_header();
  const int game = form_int("log");
  Registration r{std::string(text_field("name")), text_field("mail"), text_field_bytes("pass1"),
                 text_field_bytes("pass2"), form_int("icon")};
  if (!valid_game_number(game)) show_template_page("o_error2.html", game, PARAMETER_BAD_STOP);
  if (const int error = game_file_lookup_error(static_cast<uint32_t>(game)); error != 0)
    fatal_error(DATA_FILE_MISSING, error);
  // A file that holds no game is told apart under the lock, where a
  // creation that made it may be about to save.
  GameFile file =
      open_game_file(static_cast<uint32_t>(game), GameFileMode::update, DATA_FILE_MISSING);
  load_game(file);
  // Repeated under the lock, since the last place may have gone after the form was printed.
  refuse_closed_game(game);
  // Runs ahead of the other field checks, so a name with a tag gets the tag message even if it is
  // also too long.
  if (strip_tags(r.name)) show_template_page("o_error2.html", game, NAME_HAS_TAG);
  if (auto message = first_failed_check(r)) show_template_page("o_error2.html", game, *message);
  add_player(r, now_seconds());
  // Until this save the new player exists only in memory; it must come before the close, which
  // gives up the lock.
  save_game(file);
  close_game_file(file);
  show_template_page("o_error.html", game, REGISTERED);
}
