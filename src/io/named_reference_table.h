#pragma once
// The generated table behind io/named_reference.h
// (scripts/generate-character-tables.sh writes named_reference_table.cpp).

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace named_reference_table {

// One name, NAMES[at] for length bytes without its ';', sorted by name: its
// first code point, its second (0 for none), and whether a browser reads it
// without the ';' too.
struct NamedReferenceEntry {
  uint32_t first;
  uint16_t at, second;
  uint8_t length;
  bool bare;
};

extern const char NAMES[];
extern const NamedReferenceEntry ENTRIES[];
extern const std::size_t ENTRY_COUNT;

}  // namespace named_reference_table
