// The compiled zone file parser on hand-built bytes: what it keeps, what it
// refuses (so that the C library converts instead), and the closing rules it
// takes as one fixed offset.

#include "io/zone_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "support/tzif_bytes.h"

namespace {

// Local mean time, then standard and daylight saving time by turns.
TzifFields three_types() {
  TzifFields s;
  // Each type is its offset in seconds, its daylight saving flag and the byte where its name
  // starts in abbreviations: 0 for LMT, 4 for STD, 8 for DST.
  s.types = {{4539, 0, 0}, {3600, 0, 4}, {7200, 1, 8}};
  // The length has to be given, because a string built from the bare literal would end at the
  // first NUL and hold LMT alone.
  s.abbreviations = std::string("LMT\0STD\0DST\0", 12);
  s.transitions = {-2000000000, 100000000, 115000000, 131000000};
  s.transition_types = {1, 2, 1, 2};
  s.footer = "\nSTD-1DST,M3.5.0,M10.5.0/3\n";
  return s;
}

TEST(ZoneFileParse, KeepsTransitionsTypesAndTheClosingRule) {
  for (char version : {'2', '3', '4'}) {
    TzifFields s = three_types();
    s.version = version;
    // A file carries either no indicators or one for each type, so 3 is the one count besides 0
    // that fits three types.
    s.isstd = s.isut = 3;
    const auto zone = parse_zone_file(tzif_bytes(s));
    ASSERT_TRUE(zone) << version;
    EXPECT_EQ(zone->transitions, s.transitions);
    EXPECT_EQ(zone->transition_types, s.transition_types);
    ASSERT_EQ(zone->types.size(), 3u);
    EXPECT_EQ(zone->types[0].utoff, 4539);
    EXPECT_FALSE(zone->types[1].isdst);
    EXPECT_TRUE(zone->types[2].isdst);
    EXPECT_STREQ(zone->abbreviations.c_str() + zone->types[2].abbreviation, "DST");
    // The newlines that frame the footer are not part of the rule. As the rule has daylight saving
    // time, it gives no fixed_rule.
    EXPECT_EQ(zone->rule, "STD-1DST,M3.5.0,M10.5.0/3");
    EXPECT_FALSE(zone->fixed_rule);
  }
}

// The whole file is accepted first, so each refusal in the loop comes from the missing bytes
// alone. The prefixes run from the empty string to one byte short of the end.
TEST(ZoneFileParse, AFileCutShortAnywhereIsRefused) {
  const std::string bytes = tzif_bytes(three_types());
  ASSERT_TRUE(parse_zone_file(bytes));
  for (std::size_t n = 0; n < bytes.size(); ++n)
    EXPECT_FALSE(parse_zone_file(bytes.substr(0, n))) << n << " of " << bytes.size();
}

TEST(ZoneFileParse, RefusesWhatItCannotBeSureOf) {
  struct Case {
    const char* name;
    std::function<void(TzifFields&)> change;
  };
  // Each change spoils a fresh copy of three_types(). Several sit right on a border: type index 3
  // where the types are 0 to 2, name index 12 where the bytes are 0 to 11, and offsets of -90000
  // and 93600, one second beyond those that the test of kept offsets uses.
  const Case cases[] = {
      {"first version only", [](TzifFields& s) { s.version = '\0'; }},
      {"an unknown version", [](TzifFields& s) { s.version = '5'; }},
      {"leap second records", [](TzifFields& s) { s.leaps = 1; }},
      {"a type index beyond the types", [](TzifFields& s) { s.transition_types[1] = 3; }},
      {"transitions out of order", [](TzifFields& s) { s.transitions[2] = s.transitions[1]; }},
      {"daylight saving flag 2", [](TzifFields& s) { s.types[1].isdst = 2; }},
      {"an abbreviation index beyond the names", [](TzifFields& s) { s.types[0].abbreviation = 12; }},
      {"an abbreviation without its NUL", [](TzifFields& s) { s.abbreviations.back() = 'X'; }},
      {"no types",
       [](TzifFields& s) {
         s.types.clear();
         // Left in place, the transitions would point at types that are gone, and the refusal
         // could come from that instead of the empty type list.
         s.transitions.clear();
         s.transition_types.clear();
       }},
      {"no abbreviation bytes",
       [](TzifFields& s) {
         s.abbreviations.clear();
         // One type at index 0 replaces the three, and all four transitions use it, so the only
         // thing wrong is that no name, not even an empty one, can be read there.
         s.types = {{0, 0, 0}};
         s.transition_types = {0, 0, 0, 0};
       }},
      {"fewer standard/wall indicators than types", [](TzifFields& s) { s.isstd = 1; }},
      {"more UT/local indicators than types", [](TzifFields& s) { s.isut = 4; }},
      {"an offset of 25 hours west", [](TzifFields& s) { s.types[0].utoff = -90000; }},
      {"an offset of 26 hours east", [](TzifFields& s) { s.types[0].utoff = 93600; }},
      {"the lowest 32-bit offset", [](TzifFields& s) { s.types[0].utoff = INT32_MIN; }},
      {"no footer", [](TzifFields& s) { s.footer = ""; }},
      {"a footer without its last newline", [](TzifFields& s) { s.footer = "\nSTD-1"; }},
      {"a footer without its first newline", [](TzifFields& s) { s.footer = "STD-1\n"; }},
      {"a newline inside the footer", [](TzifFields& s) { s.footer = "\nSTD-1\nX\n"; }},
      {"bytes after the footer", [](TzifFields& s) { s.footer = "\nSTD-1\n\n"; }},
  };
  for (const Case& c : cases) {
    TzifFields s = three_types();
    c.change(s);
    EXPECT_FALSE(parse_zone_file(tzif_bytes(s))) << c.name;
  }
}

TEST(ZoneFileParse, RefusesDamagedHeaders) {
  const std::string good = tzif_bytes(three_types());
  // Starting at 4 steps over the first magic, so this finds the second header, from which the
  // later offsets count.
  const std::size_t second = good.find("TZif", 4);
  ASSERT_NE(second, std::string::npos);
  struct Case {
    const char* name;
    std::size_t at;
    char byte;
  };
  // In a header the version is byte 4 and the counts are four-byte big-endian numbers. So 35 is
  // the lowest byte of the transition count in bytes 32 to 35, 39 that of the type count and 23
  // that of the UT/local count. Writing 5 at 35 claims five transitions where four are stored,
  // while the length of the file stays the same.
  const Case cases[] = {
      {"first magic", 0, 'X'},
      {"second magic", second + 3, 'g'},
      {"second version differs", second + 4, '3'},
      {"first transition count one more", 35, 5},  // the 32-bit section's size no longer adds up
      {"second type count one more", second + 39, 4},
      {"second indicator count not the type count", second + 23, 1},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    bytes[c.at] = c.byte;
    EXPECT_FALSE(parse_zone_file(bytes)) << c.name;
  }
}

TEST(ZoneFileParse, OffsetsJustWithinADayEitherWayAreKept) {
  TzifFields s = three_types();
  // One second inside 25 hours west (90000 s); the next line is one second inside 26 hours east
  // (93600 s).
  s.types[0].utoff = -89999;
  s.types[1].utoff = 93599;
  EXPECT_TRUE(parse_zone_file(tzif_bytes(s)));
}

TEST(ZoneFileRule, AFixedOffsetIsANameAndHoursWestOfGreenwich) {
  struct Case {
    const char* rule;
    bool fixed;
    int32_t utoff;
    const char* name;
  };
  // The sign in a rule counts westwards, so utoff is its negative: ABC-9:05:07 gives 9 * 3600 + 5
  // * 60 + 7 = 32707. Angle brackets allow digits and signs in a name and are dropped from it.
  // Hours go up to 24, minutes and seconds up to 59.
  const Case cases[] = {
      {"JST-9", true, 32400, "JST"},
      {"UTC0", true, 0, "UTC"},
      {"<+0530>-5:30", true, 19800, "+0530"},
      {"<-03>3", true, -10800, "-03"},
      {"HST+10", true, -36000, "HST"},
      {"<+1245>-12:45", true, 45900, "+1245"},
      {"ABC-9:05:07", true, 32707, "ABC"},
      {"ABC-9:5", true, 32700, "ABC"},
      {"ABC24", true, -86400, "ABC"},
      {"Abcdef-1", true, 3600, "Abcdef"},
      {"", false, 0, ""},
      {"JST", false, 0, ""},   // no offset
      {"JS-9", false, 0, ""},  // a name of two letters
      {"<JS>-9", false, 0, ""},
      {"<+05-5", false, 0, ""},  // unclosed
      {"<+0 5>-5", false, 0, ""},
      {"A1B-1", false, 0, ""},  // digits outside quotes
      {"JST-25", false, 0, ""},
      {"JST-123", false, 0, ""},
      {"JST-9:60", false, 0, ""},
      {"JST-9:00:60", false, 0, ""},
      {"JST-9:", false, 0, ""},
      {"JST-9x", false, 0, ""},
      {"JST -9", false, 0, ""},
      {"JST--9", false, 0, ""},
      {"EST5EDT", false, 0, ""},  // daylight saving, default rules
      {"CET-1CEST,M3.5.0,M10.5.0/3", false, 0, ""},
      {"<-03>3<-02>,M3.5.0/-2,M10.5.0/-1", false, 0, ""},
  };
  for (const Case& c : cases) {
    const auto rule = parse_fixed_rule(c.rule);
    ASSERT_EQ(rule.has_value(), c.fixed) << c.rule;
    // A refused rule has no value to read; the 0 and empty name in its row only fill the columns.
    if (!rule) continue;
    EXPECT_EQ(rule->utoff, c.utoff) << c.rule;
    EXPECT_EQ(rule->name, c.name) << c.rule;
  }
}

// The last transition itself already belongs to the closing rule, so the second before it has an
// offset and it has none.
TEST(ZoneFileLookup, DaylightSavingRulesAfterTheLastTransitionGiveNothing) {
  const auto zone = parse_zone_file(tzif_bytes(three_types()));
  ASSERT_TRUE(zone);
  EXPECT_TRUE(zone_offset_at(*zone, 131000000 - 1));
  EXPECT_FALSE(zone_offset_at(*zone, 131000000));
}

TEST(ZoneFileLookup, TimesBeyondTwoToTheFortiethGiveNothing) {
  TzifFields s = three_types();
  // A fixed rule answers for times after the last transition. With the daylight saving rule of
  // three_types() the upper limit would give nothing for another reason.
  s.footer = "\nSTD-1\n";
  const auto zone = parse_zone_file(tzif_bytes(s));
  ASSERT_TRUE(zone);
  // The shift needs a 64-bit operand, since shifting a 32-bit int by 40 is undefined.
  const int64_t limit = int64_t{1} << 40;
  EXPECT_TRUE(zone_offset_at(*zone, limit));
  EXPECT_TRUE(zone_offset_at(*zone, -limit));
  EXPECT_FALSE(zone_offset_at(*zone, limit + 1));
  EXPECT_FALSE(zone_offset_at(*zone, -limit - 1));
  EXPECT_FALSE(zone_offset_at(*zone, INT64_MAX));
  // INT64_MIN has no positive counterpart, so a range check that negates the time first would
  // overflow here.
  EXPECT_FALSE(zone_offset_at(*zone, INT64_MIN));
}

}  // namespace
