#include "account/reminder.h"

#include <cerrno>
#include <string>

#include "rules/field_checks.h"
#include "account/mail_agent.h"
#include "account/mail_header.h"
#include "account/mail_jis.h"
#include "rules/password.h"
#include "rules/password_tries.h"
#include "rules/player_lookup.h"
#include "account/reminder_limit.h"
#include "store/stored_time.h"
#include "page/messages.h"
#include "page/output.h"
#include "page/template.h"
#include "io/time_text.h"
#include "request/client_host.h"
#include "request/form.h"
#include "store/fatal_error.h"
#include "store/game_file.h"
#include "store/game_state.h"
#include "store/layout.h"

namespace {

// The reminder's message: the header, then the body's four pieces, each
// converted by itself; nothing follows the home page address.
std::string reminder_message(const PlayerRecord& player, const char* password) {
  MailHeader header;
  header.to = field_text(player.mail);
  header.subject = REMINDER_SUBJECT;
  header.from_name = "nobody";
  header.from_address = field_text(player_table[0].mail);
  header.return_path = field_text(player.mail);
  header.errors_to = field_text(player_table[0].mail);
  return mail_header_lines(header) + euc_to_jis(REMINDER_BODY_BEFORE) + euc_to_jis(password) +
         euc_to_jis(REMINDER_BODY_AFTER) + euc_to_jis(field_text(game_header.hp));
}

// A mail the agent did not take does not count: the player's earlier time
// is put back, unless the slot has changed since (another reminder, or a
// new game with a new player in it). Should the file not open again, the
// request ends there and the time stays, which errs on the safe side.
void give_back_reminder(uint32_t game, int slot, const PlayerRecord& sent_to, int32_t sent_before) {
  GameFile file = open_game_file(game, GameFileMode::update);
  load_game(file);
  PlayerRecord& now_there = player_table[slot];
  if (slot <= registered_players() && now_there.reminder_sent == sent_to.reminder_sent &&
      field_text(now_there.name) == field_text(sent_to.name) &&
      field_text(now_there.mail) == field_text(sent_to.mail)) {
    now_there.reminder_sent = sent_before;
    save_game(file);
  }
  close_game_file(file);
}

}  // namespace

void reminder_form_page() {
  print_cgi_header();
  const int game = form_int("log");
  if (!valid_game_number(game)) show_template_page("o_error.html", game, PARAMETER_BAD_USER_S);
  show_template_page("o_rq_pass.html", game, "");
}

void send_password_reminder() {
  print_cgi_header();
  const int game = form_int("log");
  const std::string_view name = text_field("name"), mail = text_field("mail");
  if (name.empty()) show_template_page("o_error2.html", game, NAME_EMPTY);
  if (name.size() > layout::LOOKUP_NAME_LIMIT) show_template_page("o_error2.html", game, NAME_TOO_LONG);
  if (!mail_fits(mail)) show_template_page("o_error2.html", game, MAIL_TOO_LONG);
  if (mail.empty()) show_template_page("o_error2.html", game, MAIL_EMPTY);

  // Asked before the lock: a reverse lookup takes as long as the resolver.
  client_host();
  // Any number is tried here: one without a data file ends in open's error.
  GameFile file = open_game_file(static_cast<uint32_t>(game), GameFileMode::update);
  load_game(file);
  const int slot = find_player(name);
  if (slot == 0) show_template_page("o_error2.html", game, NAME_UNKNOWN);
  PlayerRecord& player = player_table[slot];
  const int64_t now = now_seconds();
  // A wrong address counts as a wrong password: the page is no way of
  // finding out a player's address by trying.
  require_registered_mail(file, slot, mail, now, game);
  if (!reminder_due(player.reminder_sent, now))
    show_template_page("o_error.html", game, REMINDER_TOO_SOON);

  // The time is saved before the mail goes, under the lock that every
  // reminder of the game takes, so that two requests at once cannot both
  // mail; the agent then runs without the lock, so that a slow one holds up
  // no other request of the game.
  const int32_t sent_before = player.reminder_sent;
  player.reminder_sent = to_stored_time(now);
  save_game(file);
  close_game_file(file);

  char password[sizeof(PlayerRecord::password)];
  scramble_password(password, player.password);  // its own inverse
  const PlayerRecord sent_to = player;
  int error = 0;
  if (!send_mail(std::string(field_text(player.mail)), reminder_message(player, password), error)) {
    give_back_reminder(static_cast<uint32_t>(game), slot, sent_to, sent_before);
    fatal_error("sendmail", error);
  }
  show_template_page("o_error.html", game, MAIL_SENT);
}
