#pragma once
// Replays a game's log entry by entry with the game's own rules (claims with
// their captures, blasts, start cells restored) from the clear board of the
// start entry. Players are known by name: the log names them, in the order
// of their first move, and the replay gives them the slots 1, 2, ... in that
// order. Hidden mines are not on the replayed board (their cells are not
// logged); a hidden mine's cell shows as empty or as a crater.
//
// The replay works on the process-wide board (store/game_state.h), which
// the rules read; one replay at a time.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "history/log_entry.h"
#include "store/game_state.h"

// Why an entry cannot be followed.
enum class ReplayFault {
  none,
  damaged,            // no entry the game writes (LogEntry::damage says how)
  no_start,           // a move before any start
  second_start,       // a start after the first entry
  after_end,          // an entry after the end
  unknown_owner,      // a mine's owner who has no hidden mine
  owner_is_mover,     // the owner named is the mover, which the game words otherwise
  not_claimable,      // the rules forbid this claim on the replayed board
  not_minable,        // the rules forbid this mine on the replayed board
  no_own_cell,        // a mine laid by a player who owns no cell
  count_differs,      // the replayed capture count is not the logged one
  too_many_players,   // more names than the game has slots
  two_readings,       // the mover line splits into name and comment in more ways that check out, or in none
};

// Small, as every entry returns one.
struct ReplayStep {
  ReplayFault fault = ReplayFault::none;
  int replayed_count = 0;  // the count the rules gave, for count_differs
};

// Where and why a replay stopped: the first entry that did not check out.
struct ReplayStop {
  std::size_t entry = 0;  // 0 while the replay goes on
  ReplayFault fault = ReplayFault::none;
  DamageKind damage = DamageKind::none;
  int replayed_count = 0;
  std::vector<std::string> names;  // the names that two_readings found possible

  bool stopped() const { return fault != ReplayFault::none; }
  // Keeps the step's fault, if it has one, with the readings of its line
  // (Replay::readings); true when the replay stops at e.
  bool note(const ReplayStep& step, const LogEntry& e, std::span<const NameReading> readings = {}) {
    if (step.fault == ReplayFault::none) return false;
    *this = {e.number, step.fault, e.damage, step.replayed_count, {}};
    for (const NameReading& r : readings) names.emplace_back(r.mover);
    return true;
  }
};

// A mover line that splits in more than one way is read each way: only the
// readings whose name is a player of `roster` (the current game's, when
// known) and whose move checks out by the rules are possible. With one
// possible reading the replay takes it; with more, or none, it stops there.
class Replay {
 public:
  explicit Replay(int mine_range, std::vector<std::string> roster = {});
  // Applies the entry; on a fault the board stays as the last good step left it.
  ReplayStep apply(const LogEntry& e);

  const int8_t* board() const { return game_header.map; }
  // The board as it was before the last apply.
  const int8_t* previous_board() const { return previous_; }
  const std::vector<std::string>& names() const { return names_; }
  // The reading of the last entry's mover line that the replay took, views
  // into the entry's line (empty for an entry with no mover); and every
  // reading that the roster allowed, in the line's order, when there was
  // more than one. Valid until the next entry.
  const NameReading& reading() const { return reading_; }
  std::span<const NameReading> readings() const { return readings_; }
  // The last entry as the replay read it: its mover and comment the reading's.
  LogEntry as_read(const LogEntry& e) const;

  static constexpr std::size_t NAME_HASHES = 64;

 private:
  int slot_of(std::string_view name, bool may_add);
  ReplayStep apply_reading(const LogEntry& e, const NameReading& reading);
  ReplayStep apply_one_of(const LogEntry& e, std::vector<NameReading> readings);
  std::vector<NameReading> possible_readings(const LogEntry& e) const;
  ReplayStep apply_move(const LogEntry& e, int mover);
  ReplayStep blast(int mover, const LogEntry& e, bool by_claim, bool own);

  std::vector<std::string> roster_;
  NameReading reading_;
  std::vector<NameReading> readings_;
  std::vector<std::string> names_;
  uint8_t recent_[NAME_HASHES] = {};  // the slot last found for a name of this hash, or 0
  int hidden_[PLAYER_SLOTS] = {};  // mines laid and not yet set off
  int8_t previous_[BOARD_CELLS] = {};
  bool started_ = false;
  bool ended_ = false;
};

// The cells of each of `players` players (slots 1, 2, ...) on `board`.
std::vector<int> cells_per_player(const int8_t* board, std::size_t players);

// The first cell, as map index, at which the data file's board differs from
// the replayed one, or -1. A file cell of slot s must be a replayed cell of
// the player named as slot s is; a hidden mine stands for an empty cell or a
// crater. `file_names` holds the names of the file's slots 1..player_count.
int first_differing_cell(const int8_t* file_board, const std::vector<std::string>& file_names,
                         const int8_t* replayed, const std::vector<std::string>& replayed_names);
