#include "history/log_entry.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "store/layout.h"
#include "store/log_format.h"

namespace {

using log_format::CLOSE_QUOTE;
using log_format::HOST_MARK;
using log_format::MOVE_TIME_SIZE;
using log_format::OPEN_QUOTE;

// Bytes of the EUC-JP character that starts with `lead`.
std::size_t char_size(unsigned char lead) {
  if (lead < 0x80) return 1;
  return lead == 0x8f ? 3 : 2;
}

// The first place where `needle` starts on a character boundary, so that
// the second byte of one character and the first of the next never match.
std::size_t find_aligned(std::string_view text, std::string_view needle) {
  for (std::size_t i = 0; i + needle.size() <= text.size();
       i += char_size(static_cast<unsigned char>(text[i]))) {
    // The first byte alone rules out nearly every place, without a call.
    if (text[i] == needle[0] && std::memcmp(text.data() + i, needle.data(), needle.size()) == 0) return i;
  }
  return std::string_view::npos;
}

// The first line end in [p, end), or nullptr. A log's lines are short: eight
// bytes at a time here cost less than a call that is made for long ones.
const char* line_end(const char* p, const char* end) {
  if constexpr (std::endian::native != std::endian::little)
    return static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
  constexpr uint64_t ONES = 0x0101010101010101u, HIGHS = 0x8080808080808080u, NEWLINES = ONES * '\n';
  for (; end - p >= 8; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    word ^= NEWLINES;  // a line end is now a zero byte
    // The lowest bit set marks the first zero byte: a borrow marks only bytes after it.
    if (const uint64_t zeros = (word - ONES) & ~word & HIGHS; zeros != 0) return p + __builtin_ctzll(zeros) / 8;
  }
  for (; p < end; ++p)
    if (*p == '\n') return p;
  return nullptr;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// "MM/DD HH:MM", digits where digits stand.
bool move_time(std::string_view t) {
  return t.size() == MOVE_TIME_SIZE && digit(t[0]) && digit(t[1]) && t[2] == '/' && digit(t[3]) &&
         digit(t[4]) && t[5] == ' ' && digit(t[6]) && digit(t[7]) && t[8] == ':' && digit(t[9]) &&
         digit(t[10]);
}

bool take(std::string_view& s, std::string_view prefix) {
  if (!s.starts_with(prefix)) return false;
  s.remove_prefix(prefix.size());
  return true;
}

// A number of `min` to `max` digits; false when there is none.
bool take_number(std::string_view& s, std::size_t min, std::size_t max, int& value) {
  std::size_t n = 0;
  int v = 0;
  while (n < s.size() && n < max + 1 && digit(s[n])) v = v * 10 + (s[n++] - '0');
  if (n < min || n > max) return false;
  value = v;
  s.remove_prefix(n);
  return true;
}

// A coordinate as "%02u" prints 1..15, its two digits at `at`.
bool coordinate(std::string_view s, std::size_t at, int& zero_based) {
  if (!digit(s[at]) || !digit(s[at + 1])) return false;
  const int v = (s[at] - '0') * 10 + (s[at + 1] - '0');
  if (v < 1 || v > 15) return false;
  zero_based = v - 1;
  return true;
}

// CELL_X "XX" CELL_Y "YY" " ": a move's cell, in the fixed places the game
// prints it.
bool take_cell(std::string_view& s, int& x, int& y) {
  using log_format::CELL_X, log_format::CELL_Y;
  constexpr std::size_t DIGITS = log_format::NUMBER_DIGITS;
  constexpr std::size_t Y_AT = CELL_X.size() + DIGITS;
  constexpr std::size_t CELL_TEXT_SIZE = Y_AT + CELL_Y.size() + DIGITS + 1;
  if (s.size() < CELL_TEXT_SIZE || !s.starts_with(CELL_X) || s.compare(Y_AT, CELL_Y.size(), CELL_Y) != 0 ||
      s[CELL_TEXT_SIZE - 1] != ' ' || !coordinate(s, CELL_X.size(), x) ||
      !coordinate(s, Y_AT + CELL_Y.size(), y))
    return false;
  s.remove_prefix(CELL_TEXT_SIZE);
  return true;
}

// The entry kinds of the moves, by event.
EntryKind entry_kind(MoveEvent event) {
  switch (event) {
    case MoveEvent::claim: return EntryKind::claim;
    case MoveEvent::claim_own_mine: return EntryKind::claim_own_mine;
    case MoveEvent::claim_mine: return EntryKind::claim_mine;
    case MoveEvent::lay_mine: return EntryKind::lay_mine;
    case MoveEvent::lay_on_own_mine: return EntryKind::lay_on_own_mine;
    case MoveEvent::lay_on_mine: return EntryKind::lay_on_mine;
  }
  return EntryKind::damaged;
}

// The largest count a claim's entry shows: a board holds fewer than 1000 cells.
constexpr std::size_t COUNT_DIGITS_MAX = 3;

// What follows a move's time: its text and, when it opens with a cell, the
// text after the cell.
struct AfterTime {
  std::string_view text, after_cell;
  bool has_cell;
  int x, y;
};

// A blast's trail and HOST_MARK, which end the owner's name.
template <MoveEvent E>
struct OwnerTail {
  static constexpr std::string_view trail = log_format::wording(E).trail;
  static constexpr auto bytes = [] {
    std::array<char, trail.size() + HOST_MARK.size()> a{};
    std::size_t n = 0;
    for (char c : trail) a[n++] = c;
    for (char c : HOST_MARK) a[n++] = c;
    return a;
  }();
  static constexpr std::string_view text{bytes.data(), bytes.size()};
};

// True when the move's words are E's, then HOST_MARK: the entry takes E's
// kind and what its words name. Each kind's words are known here, so that
// their comparisons are made in line.
template <MoveEvent E>
bool read_as(const AfterTime& t, LogEntry& e) {
  using log_format::Detail;
  constexpr const log_format::MoveWording& w = log_format::wording(E);
  if (w.names_cell && !t.has_cell) return false;
  std::string_view s = w.names_cell ? t.after_cell : t.text;
  if (!take(s, w.lead)) return false;
  int count = 0;
  std::string_view owner;
  if constexpr (w.detail == Detail::count) {
    if (!take_number(s, log_format::NUMBER_DIGITS, COUNT_DIGITS_MAX, count)) return false;
  }
  if constexpr (w.detail == Detail::owner) {
    // The owner's name runs to the first trail and HOST_MARK.
    const std::size_t at = find_aligned(s, OwnerTail<E>::text);
    if (at == 0 || at == std::string_view::npos) return false;
    owner = s.substr(0, at);
    s.remove_prefix(at);
  }
  if (!take(s, w.trail) || !take(s, HOST_MARK)) return false;
  e.kind = entry_kind(E);
  e.count = count;
  e.owner = owner;
  if (w.names_cell) {
    e.x = t.x;
    e.y = t.y;
  }
  return true;
}

}  // namespace

// "NAME「COMMENT」". A name is never empty: a 「 that opens the line is the
// name's own.
bool LogParser::parse_name_line(std::string_view s, LogEntry& e) {
  std::size_t open = find_aligned(s, OPEN_QUOTE);
  if (open == 0) {
    open = find_aligned(s.substr(OPEN_QUOTE.size()), OPEN_QUOTE);
    if (open != std::string_view::npos) open += OPEN_QUOTE.size();
  }
  if (open == std::string_view::npos) return false;
  std::string_view rest = s.substr(open + OPEN_QUOTE.size());
  if (rest.size() < CLOSE_QUOTE.size() || rest.substr(rest.size() - CLOSE_QUOTE.size()) != CLOSE_QUOTE)
    return false;
  e.mover = s.substr(0, open);
  e.comment = rest.substr(0, rest.size() - CLOSE_QUOTE.size());
  return true;
}

bool LogParser::parse_move_header(std::string_view text, LogEntry& e) {
  if (text.size() < MOVE_TIME_SIZE + 1 || !move_time(text.substr(0, MOVE_TIME_SIZE)) ||
      text[MOVE_TIME_SIZE] != ' ')
    return false;
  e.time = text.substr(0, MOVE_TIME_SIZE);
  const std::string_view after_time = text.substr(MOVE_TIME_SIZE + 1);
  AfterTime t{after_time, after_time, false, -1, -1};
  t.has_cell = take_cell(t.after_cell, t.x, t.y);
  // The first kind whose words read through to HOST_MARK is the move's.
  // claim_mine's open with the owner's name, which may be any text, even
  // another kind's words: it is tried last.
  return read_as<MoveEvent::claim>(t, e) || read_as<MoveEvent::claim_own_mine>(t, e) ||
         read_as<MoveEvent::lay_mine>(t, e) || read_as<MoveEvent::lay_on_own_mine>(t, e) ||
         read_as<MoveEvent::lay_on_mine>(t, e) || read_as<MoveEvent::claim_mine>(t, e);
}

void LogParser::emit(LogEntry& e) {
  e.number = next_number_++;
  if (e.kind == EntryKind::damaged) stopped_ = true;
  sink_(e);
}

void LogParser::damage(DamageKind why) {
  LogEntry e;
  e.kind = EntryKind::damaged;
  e.damage = why;
  emit(e);
}

void LogParser::line(std::string_view text) {
  LogEntry e;
  switch (expect_) {
    case Expect::entry:
      if (text.empty()) {
        expect_ = Expect::move_or_end;
      } else if (text == log_format::RULE) {
        expect_ = Expect::start_time;
      } else {
        damage(DamageKind::foreign_line);
      }
      return;
    case Expect::move_or_end:
      if (text == log_format::END_WORDS) {
        e.kind = EntryKind::end;
        expect_ = Expect::entry;
        emit(e);
      } else {
        held_.assign(text);  // the entry's views point into it
        header_ = LogEntry{};
        if (!parse_move_header(held_, header_)) {
          damage(DamageKind::foreign_line);
          return;
        }
        expect_ = Expect::name_line;
      }
      return;
    case Expect::name_line:
      e = header_;
      if (!parse_name_line(text, e)) {
        damage(DamageKind::foreign_line);
        return;
      }
      expect_ = Expect::entry;
      emit(e);
      return;
    case Expect::start_time:
      if (text.size() <= log_format::START_WORDS.size() ||
          text.substr(text.size() - log_format::START_WORDS.size()) != log_format::START_WORDS) {
        damage(DamageKind::foreign_line);
        return;
      }
      held_.assign(text.substr(0, text.size() - log_format::START_WORDS.size()));
      expect_ = Expect::start_rule;
      return;
    case Expect::start_rule:
      if (text != log_format::RULE) {
        damage(DamageKind::foreign_line);
        return;
      }
      e.kind = EntryKind::start;
      e.time = held_;
      expect_ = Expect::entry;
      emit(e);
      return;
  }
}

bool LogParser::whole_move(std::string_view& bytes) {
  // "\n" HEADER "\n" NAME "\n"; anything else goes the way of the lines.
  if (bytes.size() < 3 || bytes[0] != '\n') return false;
  const char* const first = bytes.data() + 1;
  const char* const end = bytes.data() + bytes.size();
  const char* const header_end = line_end(first, end);
  if (header_end == nullptr) return false;
  const char* const name_end = line_end(header_end + 1, end);
  if (name_end == nullptr) return false;
  const std::string_view header(first, static_cast<std::size_t>(header_end - first));
  const std::string_view name(header_end + 1, static_cast<std::size_t>(name_end - header_end - 1));
  if (header.size() > LOG_LINE_MAX || name.size() > LOG_LINE_MAX) return false;
  LogEntry e;
  if (!parse_move_header(header, e) || !parse_name_line(name, e)) return false;
  bytes.remove_prefix(static_cast<std::size_t>(name_end + 1 - bytes.data()));
  emit(e);
  return true;
}

void LogParser::feed(std::string_view bytes) {
  while (!bytes.empty() && !stopped_) {
    // A move that lies whole in this piece is read where it lies, in one go.
    if (expect_ == Expect::entry && pending_.empty() && !overlong_ && whole_move(bytes)) continue;
    const char* const at = line_end(bytes.data(), bytes.data() + bytes.size());
    const std::size_t nl = at == nullptr ? std::string_view::npos : static_cast<std::size_t>(at - bytes.data());
    std::string_view piece = bytes.substr(0, nl);
    if (nl != std::string_view::npos && pending_.empty() && !overlong_ && piece.size() <= LOG_LINE_MAX) {
      // A whole line in this piece is read where it lies, not copied.
      bytes.remove_prefix(nl + 1);
      line(piece);
      continue;
    }
    if (!overlong_ && pending_.size() + piece.size() <= LOG_LINE_MAX) {
      pending_.append(piece);
    } else {
      overlong_ = true;  // the rest of this line is skipped, never held
    }
    if (nl == std::string_view::npos) return;
    bytes.remove_prefix(nl + 1);
    if (overlong_) {
      damage(DamageKind::line_too_long);
      return;
    }
    line(pending_);
    pending_.clear();
  }
}

void LogParser::finish() {
  if (stopped_) return;
  if (overlong_) {
    damage(DamageKind::line_too_long);
  } else if (!pending_.empty() || expect_ != Expect::entry) {
    damage(DamageKind::cut_short);  // the game ends every entry with a line end
  }
}

namespace {

// The mover and the comment as the parser leaves them: views of one line.
bool one_line(const LogEntry& e) {
  return e.comment.data() == e.mover.data() + e.mover.size() + OPEN_QUOTE.size();
}

}  // namespace

bool reads_one_way(const LogEntry& e) {
  // Most comments hold no 「 at all, aligned or not: that is told at once.
  return !one_line(e) || e.comment.find(OPEN_QUOTE) == std::string_view::npos ||
         find_aligned(e.comment, OPEN_QUOTE) == std::string_view::npos;
}

NameReading reading_of_size(const LogEntry& e, std::size_t mover_size) {
  const char* const line = e.mover.data();
  const char* const comment = line + mover_size + OPEN_QUOTE.size();
  const char* const end = e.comment.data() + e.comment.size();
  return {std::string_view(line, mover_size), std::string_view(comment, static_cast<std::size_t>(end - comment))};
}

std::vector<NameReading> name_readings(const LogEntry& e) {
  std::vector<NameReading> readings{{e.mover, e.comment}};
  if (!one_line(e)) return readings;  // copies, not the line: no other reading can be made
  std::string_view comment = e.comment;
  std::size_t name_size = e.mover.size() + OPEN_QUOTE.size();
  for (std::size_t at; (at = find_aligned(comment, OPEN_QUOTE)) != std::string_view::npos;) {
    name_size += at;
    if (name_size > layout::NAME_LIMIT) break;
    comment.remove_prefix(at + OPEN_QUOTE.size());
    readings.push_back({std::string_view(e.mover.data(), name_size), comment});
    name_size += OPEN_QUOTE.size();
  }
  return readings;
}

void parse_log(std::string_view bytes, const LogParser::EntrySink& entry) {
  LogParser parser(entry);
  parser.feed(bytes);
  parser.finish();
}
