#include "io/zone_file.h"

#include <algorithm>
#include <utility>

// The layout is that of RFC 8536: a header and data with 32-bit times, then
// (from version 2 on) a second header and data with 64-bit times, then the
// closing rule between two newlines.

namespace {

constexpr std::string_view MAGIC = "TZif";
constexpr std::size_t HEADER_SIZE = 44;  // magic, version, 15 reserved, six counts
constexpr std::size_t TYPE_SIZE = 6;     // utoff, isdst, abbreviation index
// No real zone lies 25 hours west or 26 hours east of UTC, or beyond.
constexpr int32_t MIN_UTOFF = -89999;
constexpr int32_t MAX_UTOFF = 93599;
// Past about 35,000 years the C library's own checks of the year's range apply.
constexpr int64_t TIME_LIMIT = int64_t{1} << 40;

struct Counts {
  uint64_t isut, isstd, leap, time, type, chars;
};

struct Header {
  char version;
  Counts counts;
};

uint32_t be32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return uint32_t{u[0]} << 24 | uint32_t{u[1]} << 16 | uint32_t{u[2]} << 8 | uint32_t{u[3]};
}

int64_t be64(const char* p) { return static_cast<int64_t>(uint64_t{be32(p)} << 32 | be32(p + 4)); }

std::optional<Header> read_header(std::string_view bytes) {
  if (bytes.size() < HEADER_SIZE || bytes.substr(0, MAGIC.size()) != MAGIC) return std::nullopt;
  const char* c = bytes.data() + 20;
  return Header{bytes[4],
                {be32(c), be32(c + 4), be32(c + 8), be32(c + 12), be32(c + 16), be32(c + 20)}};
}

uint64_t data_size(const Counts& c, uint64_t time_size) {
  return c.time * (time_size + 1) + c.type * TYPE_SIZE + c.chars + c.leap * (time_size + 4) +
         c.isstd + c.isut;
}

bool counts_usable(const Counts& c) {
  return c.leap == 0 && c.type >= 1 && c.type <= 256 && c.chars >= 1 &&
         (c.isstd == 0 || c.isstd == c.type) && (c.isut == 0 || c.isut == c.type);
}

bool read_transitions(const char* p, const Counts& c, Zone& zone) {
  zone.transitions.reserve(c.time);
  zone.transition_types.reserve(c.time);
  for (uint64_t i = 0; i < c.time; ++i) {
    int64_t t = be64(p + 8 * i);
    if (!zone.transitions.empty() && t <= zone.transitions.back()) return false;
    zone.transitions.push_back(t);
  }
  for (uint64_t i = 0; i < c.time; ++i) {
    auto type = static_cast<uint8_t>(p[8 * c.time + i]);
    if (type >= c.type) return false;
    zone.transition_types.push_back(type);
  }
  return true;
}

// After read_transitions and with the abbreviations in place.
bool read_types(const char* p, const Counts& c, Zone& zone) {
  zone.types.reserve(c.type);
  for (uint64_t i = 0; i < c.type; ++i, p += TYPE_SIZE) {
    auto utoff = static_cast<int32_t>(be32(p));
    auto isdst = static_cast<uint8_t>(p[4]);
    auto abbreviation = static_cast<uint8_t>(p[5]);
    if (utoff < MIN_UTOFF || utoff > MAX_UTOFF || isdst > 1 ||
        zone.abbreviations.find('\0', abbreviation) == std::string::npos)
      return false;
    zone.types.push_back({utoff, isdst == 1, abbreviation});
  }
  return true;
}

// "\n" rule "\n", and nothing after it: a file cut short anywhere fails here
// or on the sizes before.
bool read_rule(std::string_view footer, Zone& zone) {
  if (footer.size() < 2 || footer.front() != '\n' || footer.find('\n', 1) != footer.size() - 1)
    return false;
  zone.rule = footer.substr(1, footer.size() - 2);
  if (!zone.rule.empty()) zone.fixed_rule = parse_fixed_rule(zone.rule);
  return true;
}

// Letters, or letters, digits and signs between '<' and '>'; three at least.
std::optional<std::string> take_rule_name(std::string_view& s) {
  const bool quoted = !s.empty() && s[0] == '<';
  std::size_t n = quoted ? 1 : 0;
  auto fits = [quoted](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (quoted && ((c >= '0' && c <= '9') || c == '+' || c == '-'));
  };
  while (n < s.size() && fits(s[n])) ++n;
  std::string name(s.substr(quoted ? 1 : 0, quoted ? n - 1 : n));
  if (quoted && (n == s.size() || s[n++] != '>')) return std::nullopt;
  if (name.size() < 3) return std::nullopt;
  s.remove_prefix(n);
  return name;
}

// One or two digits, at most `max`.
bool take_number(std::string_view& s, int max, int& value) {
  std::size_t n = 0;
  value = 0;
  while (n < s.size() && n < 2 && s[n] >= '0' && s[n] <= '9') value = value * 10 + (s[n++] - '0');
  s.remove_prefix(n);
  return n > 0 && value <= max && (s.empty() || s[0] < '0' || s[0] > '9');
}

bool take_char(std::string_view& s, char c) {
  if (s.empty() || s[0] != c) return false;
  s.remove_prefix(1);
  return true;
}

ZoneOffset offset_of(const Zone& zone, const ZoneType& type) {
  return {type.utoff, type.isdst, zone.abbreviations.c_str() + type.abbreviation};
}

// Before the first transition the C library takes the first standard-time
// type, or the first type when all are daylight saving.
const ZoneType& type_before_transitions(const Zone& zone) {
  auto standard = std::find_if(zone.types.begin(), zone.types.end(),
                               [](const ZoneType& type) { return !type.isdst; });
  return standard == zone.types.end() ? zone.types.front() : *standard;
}

}  // namespace

std::optional<Zone> parse_zone_file(std::string_view bytes) {
  const auto first = read_header(bytes);
  if (!first || first->version < '2' || first->version > '4') return std::nullopt;
  const uint64_t first_size = HEADER_SIZE + data_size(first->counts, 4);
  if (first_size > bytes.size()) return std::nullopt;
  bytes.remove_prefix(first_size);
  const auto second = read_header(bytes);
  if (!second || second->version != first->version || !counts_usable(second->counts))
    return std::nullopt;
  const Counts& c = second->counts;
  const uint64_t size = HEADER_SIZE + data_size(c, 8);
  if (size > bytes.size()) return std::nullopt;

  Zone zone;
  const char* data = bytes.data() + HEADER_SIZE;
  const char* types = data + c.time * 9;
  zone.abbreviations.assign(types + c.type * TYPE_SIZE, c.chars);
  if (!read_transitions(data, c, zone) || !read_types(types, c, zone) ||
      !read_rule(bytes.substr(size), zone))
    return std::nullopt;
  return zone;
}

std::optional<FixedRule> parse_fixed_rule(std::string_view s) {
  auto name = take_rule_name(s);
  if (!name) return std::nullopt;
  int sign = -1;  // the rule counts hours west of Greenwich
  if (take_char(s, '-'))
    sign = 1;
  else
    take_char(s, '+');
  int hours = 0, minutes = 0, seconds = 0;
  if (!take_number(s, 24, hours)) return std::nullopt;
  if (take_char(s, ':')) {
    if (!take_number(s, 59, minutes)) return std::nullopt;
    if (take_char(s, ':') && !take_number(s, 59, seconds)) return std::nullopt;
  }
  if (!s.empty()) return std::nullopt;
  return FixedRule{sign * (hours * 3600 + minutes * 60 + seconds), std::move(*name)};
}

Zone fixed_zone(const FixedRule& rule) {
  Zone zone;
  zone.types.push_back({rule.utoff, false, 0});
  zone.abbreviations = rule.name + '\0';
  return zone;
}

std::optional<ZoneOffset> zone_offset_at(const Zone& zone, int64_t t) {
  if (t < -TIME_LIMIT || t > TIME_LIMIT) return std::nullopt;
  const std::vector<int64_t>& times = zone.transitions;
  if (times.empty() || t < times.front()) return offset_of(zone, type_before_transitions(zone));
  if (t >= times.back()) {
    if (zone.rule.empty()) return offset_of(zone, zone.types[zone.transition_types.back()]);
    if (!zone.fixed_rule) return std::nullopt;
    return ZoneOffset{zone.fixed_rule->utoff, false, zone.fixed_rule->name.c_str()};
  }
  const auto next = std::upper_bound(times.begin(), times.end(), t);
  return offset_of(zone, zone.types[zone.transition_types[next - times.begin() - 1]]);
}
