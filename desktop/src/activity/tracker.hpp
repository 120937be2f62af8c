#pragma once
// Activity tracking for one company's work: 10-minute blocks of tracked and active seconds, one
// screenshot planned per block, idle spells, and the hand-out of the blocks as reports.
//
// Plain logic: the caller passes the time, the system idle time and a random number, and does all the
// sending. Times are milliseconds since the Unix epoch; a block is keyed by its start, a whole multiple
// of 600,000 ms. Not thread-safe; the controller calls it from the UI thread only.
//
// Blocks and idle spells are told on the wall clock, which can step either way (a clock set by hand or
// by NTP) and runs on while the machine sleeps. The two elapsed clocks tell those apart: neither steps;
// one runs on through a suspend, the other stands still then, as the system's idle time does. So a
// suspend is time without input, a step of the wall clock is not, a clock set back never takes the
// tracker back to a block it has left, and the reports keep their rhythm on the elapsed clock.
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

// A moment on the machine's clocks, in milliseconds: the wall clock, since the Unix epoch; `elapsed`,
// which runs on while the machine is suspended (CLOCK_BOOTTIME); `awake`, which does not
// (CLOCK_MONOTONIC). The elapsed clocks count from any fixed moment. Made from one time, the three agree,
// as on a machine that never sleeps and whose clock is never set.
struct Now {
  constexpr Now(std::int64_t t) : wall(t), elapsed(t), awake(t) {}
  constexpr Now(std::int64_t wall, std::int64_t elapsed, std::int64_t awake)
      : wall(wall), elapsed(elapsed), awake(awake) {}
  bool operator==(const Now&) const = default;

  std::int64_t wall;
  std::int64_t elapsed;
  std::int64_t awake;
};

class Tracker {
 public:
  // Tracking of the company's work under its settings, with activity on.
  static Tracker create(std::string company_id, zarne_core::TrackingSettings settings);

  // One second of work at `now`. `idle` is the time since the last input, as the system counts it
  // (the time the machine slept left out); none when the system does not tell: then nothing is counted
  // and idle spells neither start nor end. `random` must be fresh on every call. Returns at most one
  // Screenshot, then at most one Idle.
  std::vector<Event> tick(Now now, std::optional<std::uint64_t> idle, std::uint64_t random);

  // Every block, oldest first, once 60 s have passed on the elapsed clock since the last hand-out (at
  // once when forced); none when nothing is held or it is too soon. Blocks whose start lies more than
  // 172,200,000 ms before the wall clock are dropped first. Handing out removes nothing: the controller
  // removes the blocks the service has accepted.
  std::optional<std::vector<zarne_core::ActivityReport>> due(Now now, bool force);

  // The final flush before the tracker is dropped.
  std::vector<zarne_core::ActivityReport> take_all(Now now);

  // Drops every block lying wholly inside [from, to], after the service removed that time.
  void forget(std::int64_t from, std::int64_t to);

  // Whether the block counts no more seconds: the wall clock `now` is past its end, or a later block has
  // been counted in (a clock set back stays in that later one).
  bool has_ended(std::int64_t block, std::int64_t now) const;

  std::optional<std::int64_t> idle_since;
  std::string company_id;
  std::optional<Shot> shot;
  std::map<std::int64_t, Counts> blocks;
  // The elapsed clock at the last hand-out.
  std::int64_t last_sent = INT64_MIN;
  zarne_core::TrackingSettings settings;

  // The clocks at the previous tick.
  std::optional<Now> last_tick;
  // The wall time of the last input, as the last tick with idle time knew it.
  std::optional<std::int64_t> last_input;
  // The machine's time suspended in all (the elapsed clock less the awake one) at the last input: what
  // it has slept since is time without input that the system's idle time leaves out.
  std::int64_t suspended_at_input = 0;
  // The latest block a tick was in.
  std::int64_t latest_block = INT64_MIN;
};

}  // namespace kelozarne::activity
