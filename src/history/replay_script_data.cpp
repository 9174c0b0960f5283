#include "history/replay_script_data.h"

#include "history/replay.h"
#include "page/output.h"

void out_script_string(std::string_view text) {
  static const char HEX[] = "0123456789abcdef";
  out("\"");
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || c == '\'' || b == 0x7f) {
      const char esc[6] = {'\\', 'u', '0', '0', HEX[b >> 4], HEX[b & 15]};
      out(std::string_view(esc, 6));
    } else {
      out(std::string_view(&c, 1));
    }
  }
  out("\"");
}

namespace {

bool is_blast(EntryKind k) {
  return k == EntryKind::claim_own_mine || k == EntryKind::claim_mine || k == EntryKind::lay_on_own_mine ||
         k == EntryKind::lay_on_mine;
}

void print_step(const LogEntry& e, const Replay& replay, bool first) {
  out(first ? "\n[" : ",\n[");
  out_decimal(e.x >= 0 ? e.x * BOARD_SIZE + e.y : -1);
  out(is_blast(e.kind) ? ",1" : ",0");
  const int8_t* before = replay.previous_board();
  const int8_t* after = replay.board();
  for (int i = 0; i < BOARD_CELLS; ++i) {
    if (before[i] == after[i]) continue;
    out(",");
    out_decimal(i);
    out(",");
    out_decimal(before[i]);
    out(",");
    out_decimal(after[i]);
  }
  out("]");
}

}  // namespace

void print_replay_script_data(const GameLog& log, int mine_range, std::size_t last_good, long long step,
                              const std::vector<std::string>& names, const std::vector<int>& icons) {
  out("{\"step\":");
  out_decimal(step);
  out(",\"last\":");
  out_decimal(static_cast<long long>(last_good));
  out(",\"icons\":[");
  for (std::size_t i = 0; i < icons.size(); ++i) {
    if (i > 0) out(",");
    out_decimal(icons[i]);
  }
  out("],\"names\":[");
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out(",");
    out_script_string(names[i]);
  }
  out("],\"steps\":[");
  Replay replay(mine_range);
  LogParser parser([&](const LogEntry& e) {
    if (e.number > last_good) return;
    replay.apply(e);
    print_step(e, replay, e.number == 1);
  });
  (void)stream_game_log(log, parser);
  out("]}");
}
