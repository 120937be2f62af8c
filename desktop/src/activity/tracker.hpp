#pragma once
// Activity tracking for one company's work: 10-minute blocks of tracked and active seconds, one
// screenshot planned per block, idle spells, and the hand-out of the blocks as reports.
//
// Plain logic: the caller passes the time, the system idle time and a random number, and does all the
// sending. Times are milliseconds since the Unix epoch; a block is keyed by its start, a whole multiple
// of 600,000 ms. Not thread-safe; the controller calls it from the UI thread only.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "activity/event.hpp"
#include "zarne_core/records.hpp"

namespace kelozarne::activity {

inline constexpr std::int64_t block_ms = 600'000;

struct Counts {
  std::int32_t active = 0;
  std::int32_t tracked = 0;
  bool operator==(const Counts&) const = default;
};

// The screenshot plan of the current block.
struct Shot {
  std::int64_t block = 0;
  std::int64_t at = 0;
  bool taken = false;
  bool operator==(const Shot&) const = default;
};

class Tracker {
 public:
  // Tracking of the company's work under its settings, with activity on.
  static Tracker create(std::string company_id, zarne_core::TrackingSettings settings);

  // One second of work at `now`. `idle` is the time since the last input, none when the system does not
  // tell; without it nothing is counted and idle spells neither start nor end. `random` must be fresh on
  // every call. Returns at most one Screenshot, then at most one Idle.
  std::vector<Event> tick(std::int64_t now, std::optional<std::uint64_t> idle, std::uint64_t random);

  // Every block, oldest first, once 60 s have passed since the last hand-out (at once when forced);
  // none when nothing is held or it is too soon. Blocks older than 172,200,000 ms are dropped first.
  // Handing out removes nothing: the controller removes the blocks the service has accepted.
  std::optional<std::vector<zarne_core::ActivityReport>> due(std::int64_t now, bool force);

  // The final flush before the tracker is dropped.
  std::vector<zarne_core::ActivityReport> take_all(std::int64_t now);

  // Drops every block lying wholly inside [from, to], after the service removed that time.
  void forget(std::int64_t from, std::int64_t to);

  std::optional<std::int64_t> idle_since;
  std::string company_id;
  std::optional<Shot> shot;
  std::map<std::int64_t, Counts> blocks;
  std::int64_t last_sent = INT64_MIN;
  zarne_core::TrackingSettings settings;
};

}  // namespace kelozarne::activity
