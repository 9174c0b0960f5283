/*
 * Turns the request's method and fields into a checked HistoryRequest, or into the first fault
 * met. Each field is matched to a known key and read as a strict decimal; only when all have
 * passed are the ranges and the link between the keys tested.
 */
#include "history/history_request.h"

#include "request/form.h"
#include "store/game_state.h"

namespace {

// A decimal number of digits alone, at most 9 of them (no sign, no blank).
std::optional<long long> strict_decimal(std::string_view text) {
  constexpr std::size_t MAX_DIGITS = 9;  // far above any valid value, far below overflow
  // Leading zeros are accepted within the limit, so "007" gives 7.
  if (text.empty() || text.size() > MAX_DIGITS) return std::nullopt;
  long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// The enumerators index both KEYS and the parsed values, so their order must match the names
// below.
enum Key { LOG, GAME, MOVE, KEY_COUNT };
constexpr std::string_view KEYS[KEY_COUNT] = {"log", "game", "move"};

int key_of(std::string_view name) {
  for (int k = 0; k < KEY_COUNT; ++k)
    if (KEYS[k] == name) return k;
  return -1;
}

}  // namespace

ParsedRequest parse_history_request(std::string_view method, const FormField* fields, int count) {
  ParsedRequest p;
  if (method != "GET" && method != "HEAD") return {RequestFault::bad_method, {}};
  std::optional<long long> values[KEY_COUNT];
  for (int i = 0; i < count; ++i) {
    const int k = key_of(fields[i].name);
    // The test for -1 comes first, so it is never used as an index.
    if (k < 0 || values[k]) return {RequestFault::bad_parameter, {}};  // unknown or twice
    values[k] = strict_decimal(fields[i].value);
    if (!values[k]) return {RequestFault::bad_parameter, {}};
  }
  if (!values[LOG]) return {RequestFault::bad_parameter, {}};
  if (*values[LOG] < 1 || *values[LOG] > MAX_GAME_NUMBER) return {RequestFault::no_game_number, {}};
  if (values[MOVE] && !values[GAME]) return {RequestFault::bad_parameter, {}};
  p.request.log = static_cast<uint32_t>(*values[LOG]);
  if (values[GAME]) {
    // No lower bound is needed, as strict_decimal takes no sign.
    if (*values[GAME] > MAX_ARCHIVE) return {RequestFault::no_archive, {}};
    p.request.game = static_cast<int>(*values[GAME]);
  }
  p.request.move = values[MOVE];
  return p;
}
