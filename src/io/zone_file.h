#pragma once
// A compiled time zone file (the TZif files under /usr/share/zoneinfo),
// parsed from its bytes, and the offset from UTC that it gives a time.
// Parsing knows nothing of files. Whatever this code is not sure of yields
// nothing, and the caller leaves that conversion to the C library: files of
// the first version only, files with leap seconds, damaged files, and times
// after the last transition when the file's closing rule has daylight saving.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ZoneType {
  int32_t utoff = 0;  // seconds east of UTC
  bool isdst = false;
  uint32_t abbreviation = 0;  // offset of its NUL-terminated name in Zone::abbreviations
};

// A closing rule of one fixed offset and no daylight saving ("JST-9", "<-03>3").
struct FixedRule {
  int32_t utoff = 0;
  std::string name;
};

struct Zone {
  std::vector<int64_t> transitions;       // strictly ascending
  std::vector<uint8_t> transition_types;  // the type that starts at each transition
  std::vector<ZoneType> types;            // at least one
  std::string abbreviations;
  std::string rule;                     // the closing rule as the file spells it
  std::optional<FixedRule> fixed_rule;  // the rule, when it is a fixed offset
};

struct ZoneOffset {
  int32_t utoff = 0;
  bool isdst = false;
  const char* abbreviation = "";  // points into the Zone
};

std::optional<Zone> parse_zone_file(std::string_view bytes);
std::optional<FixedRule> parse_fixed_rule(std::string_view rule);
// A zone of that one offset at all times.
Zone fixed_zone(const FixedRule& rule);
// The offset in force at t, chosen as the C library chooses it.
std::optional<ZoneOffset> zone_offset_at(const Zone& zone, int64_t t);
