#pragma once
// The host's local time, equal to what localtime_r gives. Every request is a
// new process, and the C library's first localtime_r loads the zone file
// through stdio (a buffer, stats, seeks, then its parser): a good part of a
// short request. Here the file is read once with one open, read and close and
// the time converted by hand; whatever that is not sure of is left to
// localtime_r (daylight saving rules given in TZ itself or beyond the file's
// last transition, leap seconds).

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "io/zone_file.h"

// False where localtime_r fails (a year beyond int).
bool local_time(int64_t t, std::tm& tm);
// Reads the host's zone as local_time does first, once per process: called
// before a C library function that reads the zone itself (mktime), so that
// a zone file that is no regular file is never opened there.
void settle_host_zone();

// The parts of local_time.
// The zone file that the C library reads for these TZ and TZDIR values (null
// when unset); nothing when TZ names no file (empty).
std::optional<std::string> zone_file_path(const char* tz, const char* tzdir);
// The zone of that file; or, when there is no file to open, of TZ itself
// when it is a rule of one fixed offset ("JST-9"), as the C library reads it.
// Nothing for a file that parse_zone_file refuses and for other rules.
// UTC for a FIFO, socket or device under the name, which is never read.
std::optional<Zone> zone_for(const char* tz, const char* tzdir);
// Nothing where zone_offset_at gives nothing.
std::optional<std::tm> zone_local_time(const Zone& zone, int64_t t);
