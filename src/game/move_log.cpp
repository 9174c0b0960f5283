#include "game/move_log.h"

#include <cstdarg>
#include <cstdio>

#include "page/html_escape.h"
#include "page/time_text.h"
#include "request/client_host.h"
#include "store/game_state.h"

namespace {

// The entries' wording, EUC-JP. Each starts on a new line of the log; the
// mover's name and comment follow on a second line.
// "\n%s x:%02u y:%02u 奪取:%02d  host : %s\n%s「%s」"
constexpr const char* CLAIM_FORMAT =
    "\n%s x:%02u y:%02u \xc3\xa5\xbc\xe8:%02d  host : %s\n%s\xa1\xd6%s\xa1\xd7";
// "\n%s x:%02u y:%02u 自爆  host : %s\n%s「%s」"
constexpr const char* CLAIM_OWN_MINE_FORMAT =
    "\n%s x:%02u y:%02u \xbc\xab\xc7\xfa  host : %s\n%s\xa1\xd6%s\xa1\xd7";
// "\n%s x:%02u y:%02u %sの地雷を踏む host : %s\n%s「%s」"
constexpr const char* CLAIM_MINE_FORMAT =
    "\n%s x:%02u y:%02u %s\xa4\xce\xc3\xcf\xcd\xeb\xa4\xf2\xc6\xa7\xa4\xe0 host : %s\n"
    "%s\xa1\xd6%s\xa1\xd7";
// "\n%s 地雷を設置 host : %s\n%s「%s」"
constexpr const char* LAY_MINE_FORMAT =
    "\n%s \xc3\xcf\xcd\xeb\xa4\xf2\xc0\xdf\xc3\xd6 host : %s\n%s\xa1\xd6%s\xa1\xd7";
// "\n%s x:%02u y:%02u 自分の地雷で自爆 host : %s\n%s「%s」"
constexpr const char* LAY_ON_OWN_MINE_FORMAT =
    "\n%s x:%02u y:%02u \xbc\xab\xca\xac\xa4\xce\xc3\xcf\xcd\xeb\xa4\xc7\xbc\xab\xc7\xfa"
    " host : %s\n%s\xa1\xd6%s\xa1\xd7";
// "\n%s x:%02u y:%02u 地雷を設置しようとして逆に%sの地雷を踏む host : %s\n%s「%s」"
constexpr const char* LAY_ON_MINE_FORMAT =
    "\n%s x:%02u y:%02u \xc3\xcf\xcd\xeb\xa4\xf2\xc0\xdf\xc3\xd6\xa4\xb7\xa4\xe8\xa4\xa6"
    "\xa4\xc8\xa4\xb7\xa4\xc6\xb5\xd5\xa4\xcb%s\xa4\xce\xc3\xcf\xcd\xeb\xa4\xf2\xc6\xa7"
    "\xa4\xe0 host : %s\n%s\xa1\xd6%s\xa1\xd7";

// printf into a string of the size the text needs.
__attribute__((format(printf, 1, 2))) std::string format_text(const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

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
  return format_text(CLAIM_FORMAT, m.time.c_str(), m.x, m.y, captured, m.host.c_str(),
                     m.mover.c_str(), m.comment.c_str());
}

std::string claim_own_mine_entry(const MoveLogContext& m) {
  return format_text(CLAIM_OWN_MINE_FORMAT, m.time.c_str(), m.x, m.y, m.host.c_str(),
                     m.mover.c_str(), m.comment.c_str());
}

std::string claim_mine_entry(const MoveLogContext& m, std::string_view owner) {
  std::string owner_name(owner);
  return format_text(CLAIM_MINE_FORMAT, m.time.c_str(), m.x, m.y, owner_name.c_str(),
                     m.host.c_str(), m.mover.c_str(), m.comment.c_str());
}

std::string lay_mine_entry(const MoveLogContext& m) {
  return format_text(LAY_MINE_FORMAT, m.time.c_str(), m.host.c_str(), m.mover.c_str(),
                     m.comment.c_str());
}

std::string lay_on_own_mine_entry(const MoveLogContext& m) {
  return format_text(LAY_ON_OWN_MINE_FORMAT, m.time.c_str(), m.x, m.y, m.host.c_str(),
                     m.mover.c_str(), m.comment.c_str());
}

std::string lay_on_mine_entry(const MoveLogContext& m, std::string_view owner) {
  std::string owner_name(owner);
  return format_text(LAY_ON_MINE_FORMAT, m.time.c_str(), m.x, m.y, owner_name.c_str(),
                     m.host.c_str(), m.mover.c_str(), m.comment.c_str());
}
