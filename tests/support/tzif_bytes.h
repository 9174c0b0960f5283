#pragma once
// Hand-built compiled zone files (TZif), for the parser's and the lookup's
// tests: the same data in the 32-bit and the 64-bit sections, then the
// footer's bytes as given.

#include <cstdint>
#include <string>
#include <vector>

struct TzifType {
  int32_t utoff;
  uint8_t isdst;
  uint8_t abbreviation;  // index into TzifFields::abbreviations
};

struct TzifFields {
  char version = '2';
  std::vector<int64_t> transitions;
  std::vector<uint8_t> transition_types;
  std::vector<TzifType> types = {{3600, 0, 0}};
  std::string abbreviations = std::string("STD\0DST\0", 8);
  uint32_t leaps = 0;  // records of zeros
  uint32_t isstd = 0;  // standard/wall indicators (zeros): none or one per type
  uint32_t isut = 0;   // UT/local indicators (zeros), likewise
  std::string footer = "\nSTD-1\n";
};

namespace tzif_detail {

inline void put_be(std::string& out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i) & 0xff));
}

inline void put_section(std::string& out, const TzifFields& s, int time_bytes) {
  out += "TZif";
  out.push_back(s.version);
  out.append(15, '\0');
  for (uint64_t count :
       {uint64_t{s.isut}, uint64_t{s.isstd}, uint64_t{s.leaps}, uint64_t{s.transitions.size()},
        uint64_t{s.types.size()}, uint64_t{s.abbreviations.size()}})
    put_be(out, count, 4);
  for (int64_t t : s.transitions) put_be(out, static_cast<uint64_t>(t), time_bytes);
  for (uint8_t i : s.transition_types) out.push_back(static_cast<char>(i));
  for (const TzifType& type : s.types) {
    put_be(out, static_cast<uint32_t>(type.utoff), 4);
    out.push_back(static_cast<char>(type.isdst));
    out.push_back(static_cast<char>(type.abbreviation));
  }
  out += s.abbreviations;
  out.append(static_cast<std::size_t>(s.leaps) * (time_bytes + 4), '\0');
  out.append(uint64_t{s.isstd} + s.isut, '\0');
}

}  // namespace tzif_detail

inline std::string tzif_bytes(const TzifFields& fields) {
  std::string out;
  tzif_detail::put_section(out, fields, 4);
  if (fields.version == '\0') return out;
  tzif_detail::put_section(out, fields, 8);
  return out + fields.footer;
}
