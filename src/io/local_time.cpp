#include "io/local_time.h"

#include <fcntl.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "io/civil_date.h"
#include "io/file_io.h"
#include "io/regular_file.h"

namespace {

constexpr int64_t DAY = 86400;
constexpr const char* DEFAULT_ZONE_FILE = "/etc/localtime";
constexpr const char* DEFAULT_ZONE_DIR = "/usr/share/zoneinfo";
// The installed zone files are under 4 KiB.
constexpr std::size_t MAX_ZONE_FILE = 16384;

int day_of_year(const CivilDate& date) {
  static constexpr int BEFORE_MONTH[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  return BEFORE_MONTH[date.month - 1] + date.day - 1 + (is_leap_year(date.year) && date.month > 2 ? 1 : 0);
}

// Reads and closes fd.
std::optional<Zone> read_zone_file(int fd) {
  // On the heap, whose pages later allocations reuse: on the stack it would
  // touch fresh pages that nothing else needs.
  const auto bytes = std::make_unique_for_overwrite<char[]>(MAX_ZONE_FILE);
  const std::size_t n = read_count(fd, bytes.get(), MAX_ZONE_FILE);
  close(fd);
  // A full buffer may hold part of a larger file. Anything less is the whole
  // file, or what a failed read left of it: a file cut anywhere fails the parse.
  if (n == MAX_ZONE_FILE) return std::nullopt;
  return parse_zone_file({bytes.get(), n});
}

// The zone of zone_for, and whether the name holds a FIFO, a socket or a
// device, which the C library must never open: it would wait on a FIFO.
struct ZoneLookup {
  std::optional<Zone> zone;
  bool odd_file = false;
};

// The zone of such a file, here and in the C library: UTC, as the C
// library makes of a file that it cannot read.
constexpr const char* ODD_FILE_TZ = "UTC0";

ZoneLookup look_up_zone(const char* tz, const char* tzdir) {
  const auto path = zone_file_path(tz, tzdir);
  if (!path) return {};
  const OpenedFile f = open_regular_file(path->c_str(), O_RDONLY);
  if (f.fd >= 0) return {read_zone_file(f.fd)};
  if (f.error == NOT_REGULAR_OTHER) return {fixed_zone(FixedRule{0, "UTC"}), true};
  // With no file to open, the C library reads TZ itself as a rule.
  if (tz == nullptr) return {};
  const auto rule = parse_fixed_rule(*tz == ':' ? tz + 1 : tz);
  if (!rule) return {};
  return {fixed_zone(*rule)};
}

std::optional<Zone> load_host_zone() {
  // A set-user-ID program may read only some zone files; the C library knows which.
  if (getauxval(AT_SECURE) != 0) return std::nullopt;
  ZoneLookup found = look_up_zone(std::getenv("TZ"), std::getenv("TZDIR"));
  if (found.odd_file) setenv("TZ", ODD_FILE_TZ, 1);  // for localtime_r and mktime alike
  return std::move(found.zone);
}

// Read once per process, as the C library does.
const std::optional<Zone>& host_zone() {
  static const std::optional<Zone> zone = load_host_zone();
  return zone;
}

}  // namespace

void settle_host_zone() { (void)host_zone(); }

bool local_time(int64_t t, std::tm& tm) {
  if (const auto& zone = host_zone()) {
    if (auto converted = zone_local_time(*zone, t)) {
      tm = *converted;
      return true;
    }
  }
  const auto tt = static_cast<std::time_t>(t);
  return localtime_r(&tt, &tm) != nullptr;
}

std::optional<std::string> zone_file_path(const char* tz, const char* tzdir) {
  if (tz == nullptr) return DEFAULT_ZONE_FILE;
  if (*tz == ':') ++tz;
  if (*tz == '\0') return std::nullopt;
  if (*tz == '/') return tz;
  return std::string(tzdir != nullptr && *tzdir != '\0' ? tzdir : DEFAULT_ZONE_DIR) + "/" + tz;
}

std::optional<Zone> zone_for(const char* tz, const char* tzdir) {
  return look_up_zone(tz, tzdir).zone;
}

std::optional<std::tm> zone_local_time(const Zone& zone, int64_t t) {
  const auto offset = zone_offset_at(zone, t);
  if (!offset) return std::nullopt;
  const int64_t local = t + offset->utoff;
  const int64_t days = floor_div(local, DAY);
  const auto seconds = static_cast<int>(local - days * DAY);
  const CivilDate date = civil_from_days(days);
  std::tm tm{};
  tm.tm_sec = seconds % 60;
  tm.tm_min = seconds / 60 % 60;
  tm.tm_hour = seconds / 3600;
  tm.tm_mday = date.day;
  tm.tm_mon = date.month - 1;
  tm.tm_year = static_cast<int>(date.year - 1900);
  tm.tm_wday = weekday_of_days(days);
  tm.tm_yday = day_of_year(date);
  tm.tm_isdst = offset->isdst ? 1 : 0;
  tm.tm_gmtoff = offset->utoff;
  tm.tm_zone = offset->abbreviation;
  return tm;
}
