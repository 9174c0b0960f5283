#include "account/reminder.h"

#include <string>

#include "account/account_checks.h"
#include "account/account_texts.h"
#include "account/mail_agent.h"
#include "account/mail_header.h"
#include "account/mail_jis.h"
#include "page/output.h"
#include "page/template.h"
#include "request/form.h"
#include "store/game_file.h"
#include "store/game_state.h"

namespace {

// One byte more than a stored name holds: such a name is simply not found.
constexpr std::size_t NAME_MAX_BYTES = 33;
constexpr std::size_t MAIL_MAX_BYTES = 48;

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
  if (name.size() > NAME_MAX_BYTES) show_template_page("o_error2.html", game, NAME_TOO_LONG);
  if (mail.size() > MAIL_MAX_BYTES) show_template_page("o_error2.html", game, MAIL_TOO_LONG);
  if (mail.empty()) show_template_page("o_error2.html", game, MAIL_EMPTY);

  // Any number is tried here: one without a data file ends in open's error.
  GameFile file = open_game_file(static_cast<uint32_t>(game), "rb+");
  load_game(file);
  close_game_file(file);  // before the agent starts

  const int slot = find_player(name);
  if (slot == 0) show_template_page("o_error2.html", game, NAME_UNKNOWN);
  const PlayerRecord& player = player_table[slot];
  if (mail != field_text(player.mail)) show_template_page("o_error2.html", game, MAIL_DIFFERS);

  char password[sizeof(PlayerRecord::password)];
  scramble_password(password, player.password);  // its own inverse
  send_mail(std::string(field_text(player.mail)), reminder_message(player, password));
  show_template_page("o_error.html", game, MAIL_SENT);
}
