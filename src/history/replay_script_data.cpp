#include "history/replay_script_data.h"

#include <cstdint>
#include <cstring>

#include "history/replay.h"
#include "page/html_escape.h"
#include "page/output.h"

namespace {

constexpr char HEX[] = "0123456789abcdef";

void out_u_escape(uint32_t unit) {
  const char esc[6] = {'\\', 'u', HEX[(unit >> 12) & 15], HEX[(unit >> 8) & 15], HEX[(unit >> 4) & 15],
                       HEX[unit & 15]};
  out(std::string_view(esc, 6));
}

// One code point as \u escapes, a surrogate pair above U+FFFF.
void out_script_code_point(uint32_t cp) {
  if (cp > 0xFFFF) {
    const uint32_t v = cp - 0x10000;
    out_u_escape(0xD800 + (v >> 10));
    out_u_escape(0xDC00 + (v & 0x3FF));
  } else {
    out_u_escape(cp);
  }
}

}  // namespace

void out_script_player_text(std::string_view text) {
  out("\"");
  for (std::size_t i = 0; i < text.size();) {
    // A reference that the page shows as its character goes to the script
    // as that character, so that the script's texts read as the page does.
    if (const KeptReference ref = kept_reference(text.substr(i)); ref.length > 0) {
      for (int k = 0; k < ref.count; ++k) out_script_code_point(ref.code_points[k]);
      i += ref.length;
      continue;
    }
    const char c = text[i++];
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || c == '\'' || b == 0x7f) {
      out_u_escape(b);
    } else {
      out(std::string_view(&c, 1));
    }
  }
  out("\"");
}

namespace {

// A number of a step: a cell's map index, -1, or a cell code (-128..127).
char* put_small(char* to, int v) {
  if (v < 0) {
    *to++ = '-';
    v = -v;
  }
  if (v >= 100) *to++ = static_cast<char>('0' + v / 100);
  if (v >= 10) *to++ = static_cast<char>('0' + v / 10 % 10);
  *to++ = static_cast<char>('0' + v % 10);
  return to;
}

// The most a step's text takes: its head, and every cell changed, each as
// ",224,-128,-128".
constexpr std::size_t STEP_TEXT_MAX = 16 + BOARD_CELLS * 14;
static_assert(STEP_TEXT_MAX <= page_output::BUFFER_BYTES);

// Written in place in the page: a step has many small numbers.
void print_step(const LogEntry& e, const Replay& replay, bool first) {
  char* const start = out_room(STEP_TEXT_MAX);
  char* to = start;
  if (!first) *to++ = ',';
  *to++ = '\n';
  *to++ = '[';
  to = put_small(to, e.x >= 0 ? e.x * BOARD_SIZE + e.y : -1);
  *to++ = ',';
  // 1 for a blast, 2 for an entry that is no move (the start, the end).
  *to++ = is_blast(e.kind) ? '1' : e.kind == EntryKind::start || e.kind == EntryKind::end ? '2' : '0';
  const int8_t* before = replay.previous_board();
  const int8_t* after = replay.board();
  // A step changes few cells: eight that stay are passed over at once.
  constexpr int WORD = 8;
  for (int i = 0; i < BOARD_CELLS; ++i) {
    if (i % WORD == 0 && i + WORD <= BOARD_CELLS) {
      uint64_t a, b;
      std::memcpy(&a, before + i, WORD);
      std::memcpy(&b, after + i, WORD);
      if (a == b) {
        i += WORD - 1;
        continue;
      }
    }
    if (before[i] == after[i]) continue;
    *to++ = ',';
    to = put_small(to, i);
    *to++ = ',';
    to = put_small(to, before[i]);
    *to++ = ',';
    to = put_small(to, after[i]);
  }
  *to++ = ']';
  out_commit(static_cast<std::size_t>(to - start));
}

}  // namespace

void print_replay_script_data(const GameLog& log, int mine_range, std::vector<std::string> roster,
                              std::size_t last_good, long long step,
                              const std::vector<std::string>& names, const std::vector<int>& icons,
                              const std::vector<int>& hidden) {
  out("{\"step\":");
  out_decimal(step);
  out(",\"last\":");
  out_decimal(static_cast<long long>(last_good));
  out(",\"icons\":[");
  for (std::size_t i = 0; i < icons.size(); ++i) {
    if (i > 0) out(",");
    out_decimal(icons[i]);
  }
  out("],\"hidden\":[");
  for (std::size_t i = 0; i < hidden.size(); ++i) {
    if (i > 0) out(",");
    out_decimal(hidden[i]);
  }
  out("],\"names\":[");
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out(",");
    out_script_player_text(names[i]);
  }
  out("],\"steps\":[");
  Replay replay(mine_range, std::move(roster));
  LogParser parser([&](const LogEntry& e) {
    if (e.number > last_good) return;
    replay.apply(e);
    print_step(e, replay, e.number == 1);
  });
  (void)stream_game_log(log, parser);
  out("]}");
}
