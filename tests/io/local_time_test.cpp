// The program's own local time conversion against the C library's
// localtime_r: every installed zone file over a table of times, hand-built
// files for the cases the installed ones may lack, and the way TZ and TZDIR
// name the file.

#include "io/local_time.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/c_library_time.h"
#include "support/tzif_bytes.h"

namespace {

namespace fs = std::filesystem;
const fs::path ZONE_DIR = "/usr/share/zoneinfo";

std::string tm_text(const std::tm& tm) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "%d-%02d-%02d %02d:%02d:%02d wday %d yday %d dst %d off %ld %s",
                tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                tm.tm_wday, tm.tm_yday, tm.tm_isdst, tm.tm_gmtoff,
                tm.tm_zone ? tm.tm_zone : "(null)");
  return buf;
}

// Under the TZ in force. True when the conversion was the program's own.
bool expect_as_c_library(const Zone& zone, int64_t t, const std::string& where) {
  const auto ours = zone_local_time(zone, t);
  if (!ours) return false;
  const auto theirs = c_local_time(t);
  if (!theirs) {
    ADD_FAILURE() << where << " t=" << t << ": the C library failed";
    return true;
  }
  EXPECT_EQ(tm_text(*ours), tm_text(*theirs)) << where << " t=" << t;
  return true;
}

std::vector<int64_t> table_of_times() {
  std::vector<int64_t> times = {0,
                                -1,
                                1,
                                -86400,
                                -2208988800 /* 1900 */,
                                -5000000000,
                                -62135596800 /* year 1 */,
                                INT32_MIN,
                                int64_t{INT32_MIN} - 1,
                                INT32_MAX,
                                int64_t{INT32_MAX} + 1,
                                4102444800 /* 2100 */,
                                253402300799 /* 9999-12-31 */,
                                int64_t{1} << 40,
                                -(int64_t{1} << 40)};
  for (int64_t year = 2000; year <= 2040; ++year) {
    const int64_t start = (year - 1970) * 31556952;  // about New Year
    for (int64_t day = 0; day < 366; day += 23) times.push_back(start + day * 86400 + 3599);
  }
  std::mt19937_64 random(20240601);
  std::uniform_int_distribution<int64_t> wide(-(int64_t{1} << 36), int64_t{1} << 36);
  std::uniform_int_distribution<int64_t> stored(INT32_MIN, INT32_MAX);
  for (int i = 0; i < 200; ++i) times.push_back(wide(random));
  for (int i = 0; i < 200; ++i) times.push_back(stored(random));
  return times;
}

bool is_zone_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  return in.read(magic, 4) && std::memcmp(magic, "TZif", 4) == 0;
}

TEST(LocalTime, EveryInstalledZoneAgreesWithTheCLibrary) {
  ASSERT_TRUE(fs::is_directory(ZONE_DIR)) << "tzdata is not installed";
  const std::vector<int64_t> times = table_of_times();
  for (const auto& entry : fs::recursive_directory_iterator(ZONE_DIR)) {
    if (!entry.is_regular_file() || !is_zone_file(entry.path())) continue;
    const std::string path = entry.path().string();
    const auto zone = zone_for(path.c_str(), nullptr);
    // Those with leap seconds are left to the C library.
    if (path.find("/right/") != std::string::npos) {
      EXPECT_FALSE(zone) << path;
      continue;
    }
    // The rest are all converted here, in part at least.
    ASSERT_TRUE(zone) << path;
    ScopedTz tz(path.c_str());
    for (int64_t t : times) expect_as_c_library(*zone, t, path);
    for (int64_t t : zone->transitions)
      for (int64_t d : {-1, 0, 1}) expect_as_c_library(*zone, t + d, path);
  }
}

TEST(LocalTime, CommonZonesAreConvertedHereFrom1901ToMid2037) {
  for (const char* name : {"UTC", "Asia/Tokyo", "Europe/Berlin", "America/New_York", "Asia/Kolkata",
                           "America/Sao_Paulo", "Australia/Lord_Howe"}) {
    const auto zone = zone_for((ZONE_DIR / name).c_str(), nullptr);
    ASSERT_TRUE(zone) << name;
    ScopedTz tz(name);
    for (int64_t t = INT32_MIN; t < 2130019200 /* 2037-07-01 */; t += 86400 * 7 + 3599)
      ASSERT_TRUE(expect_as_c_library(*zone, t, name)) << name << " t=" << t;
  }
}

TEST(LocalTime, DaylightSavingAfterTheLastTransitionIsLeftToTheCLibrary) {
  const int64_t y2040 = 2208988800;
  const auto berlin = zone_for((ZONE_DIR / "Europe/Berlin").c_str(), nullptr);
  const auto tokyo = zone_for((ZONE_DIR / "Asia/Tokyo").c_str(), nullptr);
  ASSERT_TRUE(berlin && tokyo);
  EXPECT_FALSE(zone_local_time(*berlin, y2040));
  ScopedTz tz("Asia/Tokyo");
  EXPECT_TRUE(expect_as_c_library(*tokyo, y2040, "Asia/Tokyo"));
}

// Hand-built files, converted here and by the C library from a file of the bytes.
class HandBuiltZone : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/zone-test.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Both conversions at each transition, a second either side, and far off.
  // Returns how many were the program's own.
  int check(const std::string& name, const TzifFields& fields) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << tzif_bytes(fields);
    const auto zone = zone_for(path.c_str(), nullptr);
    EXPECT_TRUE(zone) << name;
    if (!zone) return 0;
    ScopedTz tz(path.c_str());
    std::vector<int64_t> times = {INT32_MIN, -1, 0, INT32_MAX, int64_t{1} << 36};
    for (int64_t t : fields.transitions) times.insert(times.end(), {t - 1, t, t + 1});
    int ours = 0;
    for (int64_t t : times) ours += expect_as_c_library(*zone, t, name) ? 1 : 0;
    return ours;
  }
  std::string dir_;
};

TzifFields zone_fields(std::vector<TzifType> types, std::vector<int64_t> transitions,
              std::vector<uint8_t> transition_types, std::string footer) {
  TzifFields s;
  s.types = std::move(types);
  s.transitions = std::move(transitions);
  s.transition_types = std::move(transition_types);
  s.footer = std::move(footer);
  return s;
}

TEST_F(HandBuiltZone, EachAgreesWithTheCLibrary) {
  // Abbreviation 0 is "STD", 4 is "DST".
  struct Case {
    const char* name;
    TzifFields fields;
    int own;  // of check()'s times, those converted here
  };
  const Case cases[] = {
      // Before the first transition the first standard-time type holds...
      {"first-standard",
       zone_fields({{7200, 1, 4}, {3600, 1, 4}, {-1800, 0, 0}, {3600, 0, 0}}, {1000000, 2000000}, {1, 3},
            "\n\n"),
       11},
      // ...or the first type, when all are daylight saving.
      {"all-daylight", zone_fields({{7200, 1, 4}, {3600, 1, 0}}, {1000000}, {1}, "\n\n"), 8},
      // Without transitions the rule is not used.
      {"no-transitions", zone_fields({{-12600, 0, 0}}, {}, {}, "\n<-0330>3:30\n"), 5},
      // A fixed rule holds from the last transition on, whatever the last type.
      {"fixed-rule",
       zone_fields({{3600, 0, 0}, {7200, 1, 4}}, {-1000000, 500000000}, {1, 0}, "\n<+0545>-5:45\n"), 11},
      // Without a rule the last type holds.
      {"no-rule", zone_fields({{3600, 0, 0}, {7200, 1, 4}}, {-1000000, 500000000}, {0, 1}, "\n\n"), 11},
      // A daylight saving rule leaves the last transition, the second after
      // it, INT32_MAX and 2^36 to the C library.
      {"dst-rule",
       zone_fields({{3600, 0, 0}, {7200, 1, 4}}, {-1000000, 500000000}, {1, 0},
            "\nSTD-1DST,M3.5.0,M10.5.0/3\n"),
       7},
  };
  for (const Case& c : cases) EXPECT_EQ(check(c.name, c.fields), c.own) << c.name;
}

TEST(ZoneFilePath, FollowsTheCLibrarysLookup) {
  struct Case {
    const char* tz;
    const char* tzdir;
    const char* path;  // null: no file
  };
  const Case cases[] = {
      {nullptr, nullptr, "/etc/localtime"},
      {nullptr, "/zones", "/etc/localtime"},
      {"Asia/Tokyo", nullptr, "/usr/share/zoneinfo/Asia/Tokyo"},
      {":Asia/Tokyo", nullptr, "/usr/share/zoneinfo/Asia/Tokyo"},
      {"Asia/Tokyo", "/zones", "/zones/Asia/Tokyo"},
      {"Asia/Tokyo", "", "/usr/share/zoneinfo/Asia/Tokyo"},
      {"/etc/other", "/zones", "/etc/other"},
      {":/etc/other", nullptr, "/etc/other"},
      {"::Asia/Tokyo", nullptr, "/usr/share/zoneinfo/:Asia/Tokyo"},
      {"JST-9", nullptr, "/usr/share/zoneinfo/JST-9"},
      {"", nullptr, nullptr},
      {":", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const auto path = zone_file_path(c.tz, c.tzdir);
    const std::string label = c.tz ? c.tz : "(unset)";
    ASSERT_EQ(path.has_value(), c.path != nullptr) << label;
    if (path) {
      EXPECT_EQ(*path, c.path) << label;
    }
  }
}

TEST_F(HandBuiltZone, FilesThatCannotBeReadWholeAreRefused) {
  TzifFields big;
  big.types = {{3600, 0, 0}, {7200, 1, 4}};
  for (int64_t i = 0; i < 2000; ++i) {
    big.transitions.push_back(i * 1000);
    big.transition_types.push_back(static_cast<uint8_t>(i % 2));
  }
  const std::string bytes = tzif_bytes(big);
  ASSERT_TRUE(parse_zone_file(bytes));  // valid, but larger than the reading buffer
  std::ofstream(dir_ + "/big", std::ios::binary) << bytes;
  std::ofstream(dir_ + "/text") << "Europe/Berlin\n";
  for (const std::string name : {"big", "text", "missing", ""})
    EXPECT_FALSE(zone_for((dir_ + "/" + name).c_str(), nullptr)) << name;  // "" names the directory
}

TEST_F(HandBuiltZone, TzNamesAFileOrElseIsReadAsARule) {
  // A file of the first version only, named like a rule: the C library
  // reads the file, and so nothing is converted here.
  TzifFields v1;
  v1.version = '\0';
  v1.types = {{36000, 0, 0}};
  std::ofstream(dir_ + "/JST-9", std::ios::binary) << tzif_bytes(v1);
  struct Case {
    const char* tz;
    bool own_tzdir;
    bool here;  // converted here
  };
  const Case cases[] = {
      {"JST-9", false, true},        {":JST-9", false, true},
      {"<+0545>-5:45", false, true}, {"UTC0", false, true},
      {"ABC+3:30:15", false, true},  {"Asia/Tokyo", false, true},
      {"EST5EDT", false, true},    // a file of that name
      {"JST-9JDT", false, false},  // daylight saving
      {"XYZ", false, false},         {"/nowhere/JST-9", false, false},
      {"JST-9", true, false},  // the file under TZDIR
  };
  const std::vector<int64_t> times = {INT32_MIN, -1, 0, 1700000000, INT32_MAX, int64_t{1} << 36};
  for (const Case& c : cases) {
    const char* tzdir = c.own_tzdir ? dir_.c_str() : nullptr;
    const auto zone = zone_for(c.tz, tzdir);
    ASSERT_EQ(zone.has_value(), c.here) << c.tz;
    ScopedTz tz(c.tz, tzdir);
    if (c.own_tzdir) {
      EXPECT_EQ(c_local_time(0)->tm_gmtoff, 36000) << "the C library reads the file";
    }
    if (!zone) continue;
    for (int64_t t : times) {
      // Beyond 2037 the daylight saving rule of EST5EDT's file is the C library's.
      const bool here = expect_as_c_library(*zone, t, c.tz);
      EXPECT_TRUE(here || t > 1700000000) << c.tz << " t=" << t;
    }
  }
}

TEST(LocalTime, AgreesWithTheCLibraryInThisProcess) {
  for (int64_t t : {int64_t{0}, int64_t{INT32_MIN}, int64_t{1700000000}, int64_t{3000000000}}) {
    std::tm ours{};
    ASSERT_TRUE(local_time(t, ours));
    const auto theirs = c_local_time(t);
    ASSERT_TRUE(theirs);
    EXPECT_EQ(tm_text(ours), tm_text(*theirs)) << t;
  }
}

}  // namespace
