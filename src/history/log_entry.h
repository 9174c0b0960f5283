#pragma once
// One entry of a game log, as the history reads it back: what happened, at
// which cell, by whom. The host text of a move is never kept.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class EntryKind {
  start,            // a game starts on a clear board
  end,              // the game ends
  claim,            // a plain claim with its capture count
  claim_own_mine,   // a claim that set off the mover's own mine (自爆)
  claim_mine,       // a claim that set off the owner's mine
  lay_mine,         // a mine laid, cell not logged
  lay_on_own_mine,  // a mine laid on the mover's own hidden mine
  lay_on_mine,      // a mine laid on the owner's hidden mine
  damaged,          // bytes that are no entry the game writes
};

// An entry whose mine went off: its changes are a blast's, not captures.
constexpr bool is_blast(EntryKind k) {
  return k == EntryKind::claim_own_mine || k == EntryKind::claim_mine || k == EntryKind::lay_on_own_mine ||
         k == EntryKind::lay_on_mine;
}

// Why an entry is damaged.
enum class DamageKind { none, foreign_line, line_too_long, cut_short };

// Views into the parser's buffers: valid during the callback only.
struct LogEntry {
  std::size_t number = 0;  // 1 for the log's first entry
  EntryKind kind = EntryKind::damaged;
  DamageKind damage = DamageKind::none;
  std::string_view time;   // as the log has it, no year for moves
  int x = -1, y = -1;      // the cell counted from 0; -1 when the entry names none
  int count = 0;           // the logged capture count of a claim
  std::string_view mover;  // a move's player
  std::string_view owner;  // the mine's owner of a blast
  std::string_view comment;
};

// One way to split a move's second line "NAME「COMMENT」": a name or a
// comment that holds 「 lets the line split at more than one 「. Views into
// the entry's line, like the entry's own.
struct NameReading {
  std::string_view mover, comment;
};
// Every reading of the entry's line, the entry's own (the first 「 after a
// name of at least one byte) first, then one at each later 「 of its comment
// while the name fits a player's name field. One reading for most lines.
// Mover and comment that are not views into one line, as the parser gives
// them, give their one reading.
std::vector<NameReading> name_readings(const LogEntry& e);
// The reading of the entry's line whose name is `mover_size` bytes long,
// one that name_readings gave.
NameReading reading_of_size(const LogEntry& e, std::size_t mover_size);
// True when the entry's comment holds no 「: the line reads one way, and
// no list of readings needs to be made.
bool reads_one_way(const LogEntry& e);

// The longest line an entry of the game holds: a move's first line is made
// in a 1024-byte buffer, and the host text in it is cut well below that.
constexpr std::size_t LOG_LINE_MAX = 2048;

// Feeds a log's bytes in pieces of any size; calls `entry` for each entry
// in order. After the first damaged entry it calls nothing more: what
// follows cannot be trusted to mean what it says. Memory stays bounded by
// LOG_LINE_MAX whatever the input.
class LogParser {
 public:
  using EntrySink = std::function<void(const LogEntry&)>;
  explicit LogParser(EntrySink entry) : sink_(std::move(entry)) {}
  void feed(std::string_view bytes);
  // The end of the log: an entry left open there was cut short.
  void finish();
  bool stopped() const { return stopped_; }

 private:
  enum class Expect { entry, move_or_end, name_line, start_time, start_rule };
  void line(std::string_view text);
  void emit(LogEntry& e);
  void damage(DamageKind why);
  static bool parse_move_header(std::string_view text, LogEntry& e);
  static bool parse_name_line(std::string_view text, LogEntry& e);
  bool whole_move(std::string_view& bytes);

  EntrySink sink_;
  std::string pending_;  // the line being read
  bool overlong_ = false;
  Expect expect_ = Expect::entry;
  std::string held_;     // a move's first line, or a start's time line
  LogEntry header_;      // what a move's first line said, views into held_
  std::size_t next_number_ = 1;
  bool stopped_ = false;
};

// The whole log in one call.
void parse_log(std::string_view bytes, const LogParser::EntrySink& entry);
