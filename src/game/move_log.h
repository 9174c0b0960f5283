#pragma once
// The log entry of a move: composed in a std::string, so no part of it can
// overflow, with the client's host text made safe for the game page.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr std::size_t LOG_HOST_MAX = 255;

// The host text comes from request headers and the game page prints the log
// as it stands: HTML-escaped and cut to LOG_HOST_MAX bytes, never inside an
// entity.
std::string log_host_text(std::string_view host);

// What every move's entry shows besides its event.
struct MoveLogContext {
  std::string time;     // the move's now, "%m/%d %H:%M"
  unsigned x = 0, y = 0;  // the cell, counted from 1
  std::string host;     // log_host_text of the client's host
  std::string mover;    // the mover's name
  std::string comment;  // as store_comment left it
};

// Reads the client's host; x and y are the on-board cell counted from 0.
MoveLogContext move_log_context(int64_t now, int x, int y, int slot, std::string_view comment);

std::string claim_entry(const MoveLogContext& m, int captured);
std::string claim_own_mine_entry(const MoveLogContext& m);
std::string claim_mine_entry(const MoveLogContext& m, std::string_view owner);
std::string lay_mine_entry(const MoveLogContext& m);
std::string lay_on_own_mine_entry(const MoveLogContext& m);
std::string lay_on_mine_entry(const MoveLogContext& m, std::string_view owner);
