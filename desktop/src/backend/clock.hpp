#pragma once
// The millisecond clocks of the session. The wall clock is whole milliseconds since the Unix epoch,
// injected wherever it is read, so tests set "now" exactly. The two elapsed clocks never step: they
// tell how much time passed between two readings, and which part of it the machine spent suspended.

#include <cstdint>
#include <functional>

namespace kelozarne::backend {

using Clock = std::function<std::int64_t()>;

// The system wall clock, truncated to whole milliseconds; 0 when it reads earlier than the epoch.
std::int64_t system_now_ms();

// Milliseconds since some fixed moment: `awake` stands still while the machine is suspended (as the
// system's idle time does), `since_boot` runs on through the suspend.
struct Elapsed {
  std::int64_t awake = 0;
  std::int64_t since_boot = 0;
};

// CLOCK_MONOTONIC and CLOCK_BOOTTIME, read one after the other.
Elapsed system_elapsed_ms();

}  // namespace kelozarne::backend
