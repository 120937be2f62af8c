#pragma once
// The local time zone, found the way the C library finds it, so the window's times and day bounds agree
// with every other program on the machine. Finding it never throws: whatever cannot be named reads as UTC.

#include <filesystem>
#include <optional>
#include <string>

namespace date {
class time_zone;
}

namespace kelozarne::app {

// What the C library reads to choose the zone; `system_zone` uses the machine's, tests their own.
struct ZoneSources {
  std::optional<std::string> tz;  // the TZ variable, when it is set
  std::filesystem::path localtime = "/etc/localtime";
  std::filesystem::path zoneinfo = "/usr/share/zoneinfo";
};

// The zone, first rule that names one: TZ (a zone name, ":name", or the path of a zone file; set but
// empty is UTC); else /etc/localtime by the zone its link points at; else by the zone whose data is the
// same as the file's; else UTC. A TZ that names no zone of the database (a POSIX rule string, a typing
// mistake) is UTC, as for the C library. Null only when the zone database itself cannot be read: the
// callers then count in UTC.
const date::time_zone* find_zone(const ZoneSources& sources);

// find_zone for this machine. The answer is kept, and looked for again only when TZ changes or
// /etc/localtime is replaced or rewritten (its inode, size or modification time; looked at with one
// lstat at most every five seconds), so the one-second ticker costs an lstat every fifth second.
const date::time_zone* system_zone();

}  // namespace kelozarne::app
