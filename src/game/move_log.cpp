#include "game/move_log.h"

#include <string_view>
#include <vector>

#include "io/decimal_text.h"
#include "page/html_escape.h"
#include "io/time_text.h"
#include "request/client_host.h"
#include "store/game_state.h"

namespace {

// The entries' wording, EUC-JP, by event. Each starts on a new line of the
// log; the mover's name and comment follow on a second line. The pieces fill
// the "%s" in order: the time, the cell if the event names it, its detail,
// then the host, the mover and the comment.
enum class Detail { none, captured, owner };

struct EventEntry {
  MoveEvent event;
  const char* format;
  bool names_cell;
  Detail detail;
};

constexpr EventEntry EVENT_ENTRIES[] = {
    // "\n%s x:%s y:%s 奪取:%s  host : %s\n%s「%s」"
    {MoveEvent::claim, "\n%s x:%s y:%s \xc3\xa5\xbc\xe8:%s  host : %s\n%s\xa1\xd6%s\xa1\xd7", true,
     Detail::captured},
    // "\n%s x:%s y:%s 自爆  host : %s\n%s「%s」"
    {MoveEvent::claim_own_mine, "\n%s x:%s y:%s \xbc\xab\xc7\xfa  host : %s\n%s\xa1\xd6%s\xa1\xd7", true,
     Detail::none},
    // "\n%s x:%s y:%s %sの地雷を踏む host : %s\n%s「%s」"
    {MoveEvent::claim_mine,
     "\n%s x:%s y:%s %s\xa4\xce\xc3\xcf\xcd\xeb\xa4\xf2\xc6\xa7\xa4\xe0 host : %s\n"
     "%s\xa1\xd6%s\xa1\xd7",
     true, Detail::owner},
    // "\n%s 地雷を設置 host : %s\n%s「%s」"
    {MoveEvent::lay_mine, "\n%s \xc3\xcf\xcd\xeb\xa4\xf2\xc0\xdf\xc3\xd6 host : %s\n%s\xa1\xd6%s\xa1\xd7",
     false, Detail::none},
    // "\n%s x:%s y:%s 自分の地雷で自爆 host : %s\n%s「%s」"
    {MoveEvent::lay_on_own_mine,
     "\n%s x:%s y:%s \xbc\xab\xca\xac\xa4\xce\xc3\xcf\xcd\xeb\xa4\xc7\xbc\xab\xc7\xfa"
     " host : %s\n%s\xa1\xd6%s\xa1\xd7",
     true, Detail::none},
    // "\n%s x:%s y:%s 地雷を設置しようとして逆に%sの地雷を踏む host : %s\n%s「%s」"
    {MoveEvent::lay_on_mine,
     "\n%s x:%s y:%s \xc3\xcf\xcd\xeb\xa4\xf2\xc0\xdf\xc3\xd6\xa4\xb7\xa4\xe8\xa4\xa6"
     "\xa4\xc8\xa4\xb7\xa4\xc6\xb5\xd5\xa4\xcb%s\xa4\xce\xc3\xcf\xcd\xeb\xa4\xf2\xc6\xa7"
     "\xa4\xe0 host : %s\n%s\xa1\xd6%s\xa1\xd7",
     true, Detail::owner},
};

constexpr bool rows_in_event_order() {
  std::size_t i = 0;
  for (const EventEntry& e : EVENT_ENTRIES)
    if (static_cast<std::size_t>(e.event) != i++) return false;
  return i == static_cast<std::size_t>(MoveEvent::lay_on_mine) + 1;
}
static_assert(rows_in_event_order(), "one row per event, in the enum's order");

// The format with each "%s" replaced by the next piece, in order.
std::string format_text(std::string_view format, const std::vector<std::string>& pieces) {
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

std::string move_entry(MoveEvent event, const MoveLogContext& m, const MoveDetail& detail) {
  const EventEntry* entry = &EVENT_ENTRIES[static_cast<std::size_t>(event)];
  std::vector<std::string> pieces{m.time};
  if (entry->names_cell) {
    pieces.push_back(two_digits(m.x));
    pieces.push_back(two_digits(m.y));
  }
  if (entry->detail == Detail::captured) pieces.push_back(two_digits(detail.captured));
  if (entry->detail == Detail::owner) pieces.emplace_back(detail.owner);
  pieces.insert(pieces.end(), {m.host, m.mover, m.comment});
  return format_text(entry->format, pieces);
}
