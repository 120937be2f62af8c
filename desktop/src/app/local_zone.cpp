#include "app/local_zone.hpp"

#include <date/tz.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <tuple>

namespace kelozarne::app {

namespace {

namespace fs = std::filesystem;

const date::time_zone* named(const std::string& name) noexcept {
  try {
    return date::locate_zone(name);
  } catch (...) {
    return nullptr;
  }
}

const date::time_zone* utc() noexcept {
  if (const auto* zone = named("Etc/UTC")) {
    return zone;
  }
  return named("UTC");
}

std::optional<std::string> contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    return std::nullopt;
  }
  return bytes;
}

// The zone a path inside a zone directory names: ".../zoneinfo/Europe/Berlin" is "Europe/Berlin"; the
// "posix/" and "right/" trees hold the same zones.
const date::time_zone* by_path_name(const std::string& path) {
  const std::string marker = "zoneinfo/";
  const auto at = path.rfind(marker);
  if (at == std::string::npos) {
    return nullptr;
  }
  std::string name = path.substr(at + marker.size());
  for (const std::string prefix : {"posix/", "right/"}) {
    if (name.starts_with(prefix)) {
      name.erase(0, prefix.size());
    }
  }
  return named(name);
}

// A zone file by the zone its link names, else by the zone whose data it repeats byte for byte.
const date::time_zone* by_file(const fs::path& file, const fs::path& zoneinfo) {
  std::error_code error;
  fs::path target = fs::read_symlink(file, error);
  if (!error) {
    if (target.is_relative()) {
      target = file.parent_path() / target;
    }
    if (const auto* zone = by_path_name(target.lexically_normal().string())) {
      return zone;
    }
    const auto canonical = fs::canonical(file, error);
    if (!error) {
      if (const auto* zone = by_path_name(canonical.string())) {
        return zone;
      }
    }
  } else if (const auto* zone = by_path_name(file.lexically_normal().string())) {
    return zone;
  }
  const auto data = contents(file);
  if (!data || data->empty()) {
    return nullptr;
  }
  try {
    for (const auto& zone : date::get_tzdb().zones) {
      if (contents(zoneinfo / zone.name()) == data) {
        return &zone;
      }
    }
  } catch (...) {
  }
  return nullptr;
}

const date::time_zone* from_tz(std::string tz, const fs::path& zoneinfo) {
  if (tz.starts_with(':')) {
    tz.erase(0, 1);
  }
  if (tz.empty()) {
    return nullptr;
  }
  if (tz.starts_with('/')) {
    return by_file(tz, zoneinfo);
  }
  return named(tz);
}

}  // namespace

const date::time_zone* find_zone(const ZoneSources& sources) {
  try {
    if (sources.tz) {
      if (const auto* zone = from_tz(*sources.tz, sources.zoneinfo)) {
        return zone;
      }
      return utc();
    }
    if (const auto* zone = by_file(sources.localtime, sources.zoneinfo)) {
      return zone;
    }
  } catch (...) {
    // A file system or database failure names no zone; UTC below.
  }
  return utc();
}

const date::time_zone* system_zone() {
  struct File {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const File&) const = default;
  };
  struct Key {
    std::optional<std::string> tz;
    File localtime;
    bool operator==(const Key&) const = default;
  };
  static std::mutex mutex;
  static std::optional<Key> found_for;
  static const date::time_zone* found = nullptr;
  static std::chrono::steady_clock::time_point looked_at;
  std::lock_guard lock(mutex);
  Key key;
  if (const char* tz = std::getenv("TZ")) {
    key.tz = tz;
  }
  // The one-second ticker and its frame ask several times a second, and each system call costs a wake-up
  // the most: the file is looked at again only after a pause, so a replaced /etc/localtime shows within
  // five seconds (the zone moves with the user, a few times a year) for one lstat every fifth tick.
  const auto now = std::chrono::steady_clock::now();
  if (found_for && now - looked_at < std::chrono::seconds(5)) {
    key.localtime = found_for->localtime;
  } else {
    looked_at = now;
    struct stat info {};
    if (::lstat("/etc/localtime", &info) == 0) {
      key.localtime = {info.st_dev, info.st_ino, info.st_size,
                       std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec};
    }
  }
  if (found_for != key) {
    found = find_zone(ZoneSources{key.tz});
    found_for = key;
  }
  return found;
}

}  // namespace kelozarne::app
