#pragma once
// The history's request: "log=N" for the list of games, with "game=K" (0 the
// current game, 1..9 an archive) for a replay and "move=M" for one step of
// it. Nothing else is taken.

#include <cstdint>
#include <optional>
#include <string_view>

struct FormField;

struct HistoryRequest {
  uint32_t log = 0;
  std::optional<int> game;
  std::optional<long long> move;  // 1 or more; checked against the game later
};

enum class RequestFault { none, bad_method, bad_parameter, no_game_number, no_archive };

struct ParsedRequest {
  RequestFault fault = RequestFault::none;
  HistoryRequest request;
};

constexpr int MAX_ARCHIVE = 9;

// `method` is REQUEST_METHOD (GET and HEAD are taken); the fields are the
// decoded request in order.
ParsedRequest parse_history_request(std::string_view method, const FormField* fields, int count);

