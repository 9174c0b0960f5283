#include "game/move_log.h"

#include <initializer_list>
#include <string_view>

#include "io/decimal_text.h"
#include "page/html_escape.h"
#include "io/time_text.h"
#include "request/client_host.h"
#include "store/game_state.h"

namespace {

// The entries' wording, EUC-JP. Each starts on a new line of the log; the
// mover's name and comment follow on a second line.
// "\n%s x:%s y:%s 奪取:%s  host : %s\n%s「%s」"
constexpr const char* CLAIM_FORMAT =
    "\n%s x:%s y:%s \xc3\xa5\xbc\xe8:%s  host : %s\n%s\xa1\xd6%s\xa1\xd7";
// "\n%s x:%s y:%s 自爆  host : %s\n%s「%s」"
constexpr const char* CLAIM_OWN_MINE_FORMAT =
    "\n%s x:%s y:%s \xbc\xab\xc7\xfa  host : %s\n%s\xa1\xd6%s\xa1\xd7";
// "\n%s x:%s y:%s %sの地雷を踏む host : %s\n%s「%s」"
constexpr const char* CLAIM_MINE_FORMAT =
    "\n%s x:%s y:%s %s\xa4\xce\xc3\xcf\xcd\xeb\xa4\xf2\xc6\xa7\xa4\xe0 host : %s\n"
    "%s\xa1\xd6%s\xa1\xd7";
// "\n%s 地雷を設置 host : %s\n%s「%s」"
constexpr const char* LAY_MINE_FORMAT =
    "\n%s \xc3\xcf\xcd\xeb\xa4\xf2\xc0\xdf\xc3\xd6 host : %s\n%s\xa1\xd6%s\xa1\xd7";
// "\n%s x:%s y:%s 自分の地雷で自爆 host : %s\n%s「%s」"
constexpr const char* LAY_ON_OWN_MINE_FORMAT =
    "\n%s x:%s y:%s \xbc\xab\xca\xac\xa4\xce\xc3\xcf\xcd\xeb\xa4\xc7\xbc\xab\xc7\xfa"
    " host : %s\n%s\xa1\xd6%s\xa1\xd7";
// "\n%s x:%s y:%s 地雷を設置しようとして逆に%sの地雷を踏む host : %s\n%s「%s」"
constexpr const char* LAY_ON_MINE_FORMAT =
    "\n%s x:%s y:%s \xc3\xcf\xcd\xeb\xa4\xf2\xc0\xdf\xc3\xd6\xa4\xb7\xa4\xe8\xa4\xa6"
    "\xa4\xc8\xa4\xb7\xa4\xc6\xb5\xd5\xa4\xcb%s\xa4\xce\xc3\xcf\xcd\xeb\xa4\xf2\xc6\xa7"
    "\xa4\xe0 host : %s\n%s\xa1\xd6%s\xa1\xd7";

// The format with each "%s" replaced by the next piece, in order.
std::string format_text(std::string_view format, std::initializer_list<std::string_view> pieces) {
  std::string text;
  auto piece = pieces.begin();
  for (;;) {
    std::size_t at = format.find("%s");
    if (at == std::string_view::npos || piece == pieces.end()) break;
    text.append(format.substr(0, at));
    text.append(*piece++);
    format.remove_prefix(at + 2);
  }
  text.append(format);
  return text;
}

std::string two_digits(long long n) { return decimal_text(n, 2); }

}  // namespace

std::string log_host_text(std::string_view host) {
  std::string text;
  for (char c : host) {
    std::string piece = html_txt(std::string_view(&c, 1));
    if (text.size() + piece.size() > LOG_HOST_MAX) break;
    text += piece;
  }
  return text;
}

MoveLogContext move_log_context(int64_t now, int x, int y, int slot, std::string_view comment) {
  MoveLogContext m;
  m.time = local_time_text(now, LOG_TIME);
  m.x = static_cast<unsigned>(x + 1);
  m.y = static_cast<unsigned>(y + 1);
  m.host = log_host_text(client_host());
  m.mover = field_text(player_table[slot].name);
  m.comment = comment;
  return m;
}

std::string claim_entry(const MoveLogContext& m, int captured) {
  return format_text(CLAIM_FORMAT, {m.time, two_digits(m.x), two_digits(m.y), two_digits(captured),
                                    m.host, m.mover, m.comment});
}

std::string claim_own_mine_entry(const MoveLogContext& m) {
  return format_text(CLAIM_OWN_MINE_FORMAT,
                     {m.time, two_digits(m.x), two_digits(m.y), m.host, m.mover, m.comment});
}

std::string claim_mine_entry(const MoveLogContext& m, std::string_view owner) {
  return format_text(CLAIM_MINE_FORMAT,
                     {m.time, two_digits(m.x), two_digits(m.y), owner, m.host, m.mover, m.comment});
}

std::string lay_mine_entry(const MoveLogContext& m) {
  return format_text(LAY_MINE_FORMAT, {m.time, m.host, m.mover, m.comment});
}

std::string lay_on_own_mine_entry(const MoveLogContext& m) {
  return format_text(LAY_ON_OWN_MINE_FORMAT,
                     {m.time, two_digits(m.x), two_digits(m.y), m.host, m.mover, m.comment});
}

std::string lay_on_mine_entry(const MoveLogContext& m, std::string_view owner) {
  return format_text(LAY_ON_MINE_FORMAT,
                     {m.time, two_digits(m.x), two_digits(m.y), owner, m.host, m.mover, m.comment});
}
