// The compiled zone file parser on any bytes, the offsets it then gives at
// the edges of every transition and of the times it answers for, and the
// closing rule parser on the same bytes. The input lies in a buffer of its
// own exact size, so a read past its end is an AddressSanitizer report. The
// checks hold whatever the file claims:
// - a parsed zone has one to 256 types, strictly ascending transitions, a
//   type of its own for each, and each type's name NUL-terminated inside the
//   zone's names;
// - every offset given lies between 25 hours west and 26 hours east of UTC,
//   and its name is a NUL-terminated text inside the zone;
// - a closing rule of one fixed offset lies within 24:59:59 either way and
//   is named by three letters at least.

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "io/zone_file.h"

namespace {

constexpr int32_t WEST_LIMIT = -25 * 3600;  // exclusive
constexpr int32_t EAST_LIMIT = 26 * 3600;   // exclusive
constexpr int32_t RULE_LIMIT = 24 * 3600 + 59 * 60 + 59;
// Times the lookup answers for; past them it leaves the time to the C library.
constexpr int64_t TIME_LIMIT = int64_t{1} << 40;

bool within(const char* p, const std::string& text) {
  return p >= text.data() && p < text.data() + text.size();
}

// A NUL-terminated text that starts at p and ends inside `text`.
bool text_inside(const char* p, const std::string& text) {
  return within(p, text) &&
         std::memchr(p, '\0', static_cast<size_t>(text.data() + text.size() - p)) != nullptr;
}

void check_rule(const FixedRule& rule) {
  FUZZ_CHECK(rule.utoff >= -RULE_LIMIT && rule.utoff <= RULE_LIMIT);
  FUZZ_CHECK(rule.name.size() >= 3 && rule.name.find('\0') == std::string::npos);
}

void check_zone(const Zone& zone) {
  FUZZ_CHECK(!zone.types.empty() && zone.types.size() <= 256);
  FUZZ_CHECK(zone.transition_types.size() == zone.transitions.size());
  for (size_t i = 1; i < zone.transitions.size(); ++i)
    FUZZ_CHECK(zone.transitions[i - 1] < zone.transitions[i]);
  for (uint8_t type : zone.transition_types) FUZZ_CHECK(type < zone.types.size());
  for (const ZoneType& type : zone.types) {
    FUZZ_CHECK(type.utoff > WEST_LIMIT && type.utoff < EAST_LIMIT);
    FUZZ_CHECK(type.abbreviation < zone.abbreviations.size() &&
               text_inside(zone.abbreviations.data() + type.abbreviation, zone.abbreviations));
  }
  if (zone.fixed_rule) check_rule(*zone.fixed_rule);
}

void check_offset_at(const Zone& zone, int64_t t) {
  const auto offset = zone_offset_at(zone, t);
  if (t < -TIME_LIMIT || t > TIME_LIMIT) FUZZ_CHECK(!offset);
  if (!offset) return;
  FUZZ_CHECK(offset->utoff > WEST_LIMIT && offset->utoff < EAST_LIMIT);
  FUZZ_CHECK(offset->abbreviation != nullptr);
  if (zone.fixed_rule && offset->abbreviation == zone.fixed_rule->name.c_str()) return;
  FUZZ_CHECK(text_inside(offset->abbreviation, zone.abbreviations));
}

int64_t plus(int64_t t, int64_t d) {
  constexpr int64_t MAX = std::numeric_limits<int64_t>::max();
  constexpr int64_t MIN = std::numeric_limits<int64_t>::min();
  if (d > 0 && t > MAX - d) return MAX;
  if (d < 0 && t < MIN - d) return MIN;
  return t + d;
}

void check_offsets(const Zone& zone) {
  const int64_t edges[] = {std::numeric_limits<int64_t>::min(), -TIME_LIMIT, 0, TIME_LIMIT,
                           std::numeric_limits<int64_t>::max()};
  for (int64_t t : edges)
    for (int64_t d : {-1, 0, 1}) check_offset_at(zone, plus(t, d));
  for (int64_t t : zone.transitions)
    for (int64_t d : {-1, 0, 1}) check_offset_at(zone, plus(t, d));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto zone = parse_zone_file(bytes)) {
    check_zone(*zone);
    check_offsets(*zone);
  }
  if (const auto rule = parse_fixed_rule(bytes)) {
    check_rule(*rule);
    const Zone zone = fixed_zone(*rule);
    check_zone(zone);
    check_offsets(zone);
  }
  return 0;
}
