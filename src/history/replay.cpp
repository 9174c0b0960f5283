#include "history/replay.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "rules/board_rules.h"
#include "game/capture.h"
#include "store/cell_code.h"
#include "game/mine_rules.h"

std::vector<int> cells_per_player(const int8_t* board, std::size_t players) {
  std::vector<int> cells(players, 0);
  for (int i = 0; i < BOARD_CELLS; ++i)
    if (is_player_cell(board[i]) && static_cast<std::size_t>(board[i]) <= players) ++cells[board[i] - 1];
  return cells;
}

Replay::Replay(int mine_range, std::vector<std::string> roster) : roster_(std::move(roster)) {
  reset_game_state();
  game_header.mine_range = mine_range;
}

LogEntry Replay::as_read(const LogEntry& e) const {
  LogEntry read = e;
  if (!reading_.mover.empty()) {
    read.mover = reading_.mover;
    read.comment = reading_.comment;
  }
  return read;
}

namespace {

// Players' names often share their length and their first bytes
// ("プレイヤー01"): their last two bytes tell most of them apart.
std::size_t name_hash(std::string_view name) {
  const std::size_t n = name.size();
  if (n == 0) return 0;
  const auto last = static_cast<unsigned char>(name[n - 1]);
  const auto before = n > 1 ? static_cast<unsigned char>(name[n - 2]) : 0u;
  return (n * 7 + last * 31 + before) % Replay::NAME_HASHES;
}

}  // namespace

int Replay::slot_of(std::string_view name, bool may_add) {
  const std::size_t h = name_hash(name);
  if (const int slot = recent_[h]; slot != 0 && names_[slot - 1] == name) return slot;
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == name) {
      recent_[h] = static_cast<uint8_t>(i + 1);
      return static_cast<int>(i) + 1;
    }
  }
  if (!may_add || names_.size() >= MAX_PLAYERS) return 0;
  names_.emplace_back(name);
  game_header.player_count = static_cast<int32_t>(names_.size());
  set_field_text(player_table[names_.size()].name, name);
  recent_[h] = static_cast<uint8_t>(names_.size());
  return static_cast<int>(names_.size());
}

ReplayStep Replay::apply(const LogEntry& e) {
  std::memcpy(previous_, game_header.map, sizeof previous_);
  reading_ = {};
  if (!readings_.empty()) readings_.clear();
  switch (e.kind) {
    case EntryKind::damaged:
      return {ReplayFault::damaged};
    case EntryKind::start:
      if (e.number != 1) return {ReplayFault::second_start};
      clear_board();
      started_ = true;
      return {};
    case EntryKind::end:
      if (!started_) return {ReplayFault::no_start};
      if (ended_) return {ReplayFault::after_end};
      ended_ = true;
      return {};
    default:
      break;
  }
  if (!started_) return {ReplayFault::no_start};
  if (ended_) return {ReplayFault::after_end};
  if (reads_one_way(e)) return apply_reading(e, {e.mover, e.comment});
  std::vector<NameReading> readings = possible_readings(e);
  if (readings.size() == 1) return apply_reading(e, readings.front());
  return apply_one_of(e, std::move(readings));
}

// Each reading is tried on the state as it stands; the step takes the one
// that the rules keep, if they keep exactly one.
ReplayStep Replay::apply_one_of(const LogEntry& e, std::vector<NameReading> readings) {
  struct State {
    Replay replay;
    GameHeader header;
    PlayerRecord table[PLAYER_SLOTS];
  };
  auto saved = std::make_unique<State>(State{*this, game_header, {}});
  std::memcpy(saved->table, player_table, sizeof player_table);
  const auto restore = [&] {
    *this = saved->replay;
    game_header = saved->header;
    std::memcpy(player_table, saved->table, sizeof player_table);
  };
  const NameReading* fits = nullptr;
  int fitting = 0;
  for (const NameReading& r : readings) {
    if (apply_reading(e, r).fault == ReplayFault::none) {
      fits = &r;
      ++fitting;
    }
    restore();
  }
  ReplayStep step;
  if (fitting == 1) {
    step = apply_reading(e, *fits);
  } else {
    step.fault = ReplayFault::two_readings;
  }
  readings_ = std::move(readings);
  return step;
}

std::vector<NameReading> Replay::possible_readings(const LogEntry& e) const {
  std::vector<NameReading> readings = name_readings(e);
  if (readings.size() == 1 || roster_.empty()) return readings;
  std::vector<NameReading> known;
  for (const NameReading& r : readings)
    if (std::find(roster_.begin(), roster_.end(), r.mover) != roster_.end()) known.push_back(r);
  // A log that names nobody of the roster is read as if there were none:
  // the board's comparison with the data file tells of it.
  return known.empty() ? readings : known;
}

// The move itself reads no name but the mover's, which the reading gives.
ReplayStep Replay::apply_reading(const LogEntry& e, const NameReading& reading) {
  int mover = slot_of(reading.mover, true);
  if (mover == 0) return {ReplayFault::too_many_players};
  // The rules read one score, the mover's, and only whether it is 0 (a
  // player with no cell claims next to anybody's and lays no mine): so the
  // replay stores 1 for "some cell" and counts cells only where it shows them.
  player_table[mover].score = std::memchr(game_header.map, mover, sizeof game_header.map) != nullptr;
  ReplayStep step = apply_move(e, mover);
  if (step.fault != ReplayFault::none) {
    std::memcpy(game_header.map, previous_, sizeof previous_);
  }
  reading_ = reading;
  return step;
}

ReplayStep Replay::apply_move(const LogEntry& e, int mover) {
  switch (e.kind) {
    case EntryKind::claim: {
      if (!can_claim(e.x, e.y, mover)) return {ReplayFault::not_claimable};
      board_cell(e.x, e.y) = static_cast<int8_t>(mover);
      int captured = capture_all(e.x, e.y, mover);
      if (captured != e.count) return {ReplayFault::count_differs, captured};
      return {};
    }
    case EntryKind::lay_mine:
      if (player_table[mover].score == 0) return {ReplayFault::no_own_cell};
      ++hidden_[mover];
      return {};
    case EntryKind::claim_own_mine:
      return blast(mover, e, true, true);
    case EntryKind::claim_mine:
      return blast(mover, e, true, false);
    case EntryKind::lay_on_own_mine:
      return blast(mover, e, false, true);
    case EntryKind::lay_on_mine:
      return blast(mover, e, false, false);
    default:
      return {ReplayFault::damaged};
  }
}

// A hidden mine goes off at the entry's cell: the game's own tests of the
// move, then its blast. The replayed cell holds what the mine hid (empty or
// a crater), never a start cell or an owned one.
ReplayStep Replay::blast(int mover, const LogEntry& e, bool by_claim, bool own) {
  int owner = mover;
  if (!own) {
    owner = slot_of(e.owner, false);
    if (owner == mover) return {ReplayFault::owner_is_mover};
  }
  if (owner == 0 || hidden_[owner] == 0) return {ReplayFault::unknown_owner};
  const int code = board_cell(e.x, e.y);
  const bool could_hide = code == CELL_EMPTY || code == CELL_CRATER;
  if (by_claim && !(could_hide && can_claim(e.x, e.y, mover))) return {ReplayFault::not_claimable};
  if (!by_claim && !(could_hide && can_lay_mine(e.x, e.y, mover))) return {ReplayFault::not_minable};
  explode(mover, owner, e.x, e.y);
  --hidden_[owner];
  // A claim hands the mine's cell to another owner; every other blast leaves a crater.
  board_cell(e.x, e.y) = static_cast<int8_t>(by_claim && !own ? owner : CELL_CRATER);
  return {};
}

int first_differing_cell(const int8_t* file_board, const std::vector<std::string>& file_names,
                         const int8_t* replayed, const std::vector<std::string>& replayed_names) {
  for (int i = 0; i < BOARD_CELLS; ++i) {
    const int f = file_board[i], r = replayed[i];
    bool same;
    if (is_mine_cell(f)) {
      same = r == CELL_EMPTY || r == CELL_CRATER;
    } else if (is_player_cell(f)) {
      same = is_player_cell(r) && static_cast<std::size_t>(f) <= file_names.size() &&
             static_cast<std::size_t>(r) <= replayed_names.size() &&
             file_names[f - 1] == replayed_names[r - 1];
    } else {
      same = f == r;
    }
    if (!same) return i;
  }
  return -1;
}
