#pragma once
// The log entry of a move: composed in a std::string, so no part of it can
// overflow, with the client's host text made safe for the game page.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/log_format.h"  // MoveEvent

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

// What an event adds to the entry: the cells a claim captured, or the name
// of the player whose mine went off.
struct MoveDetail {
  int captured = 0;
  std::string_view owner;
};

std::string move_entry(MoveEvent event, const MoveLogContext& m, const MoveDetail& detail = {});
