#pragma once
// What the controller needs from the machine, injected so tests set the time, the time zone, the idle
// time and the screen exactly. `system_environment()` is the real machine.

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "backend/clock.hpp"
#include "backend/error_chain.hpp"
#include "backend/session.hpp"

namespace date {
class time_zone;
}

namespace kelozarne::app {

// Seconds since the last keyboard or mouse input, as the system reports them (possibly infinite or
// NaN); none when the system cannot answer at all.
using IdleProbe = std::function<std::optional<double>()>;

// Every display in one JPEG; blocking, run on the blocking pool.
using Capture = std::function<std::expected<std::vector<std::uint8_t>, backend::ErrorChain>()>;

// Waits on the network run-time (between screenshot upload attempts).
using Sleep = std::function<asio::awaitable<void>(std::chrono::milliseconds)>;

struct Environment {
  // The credential store and the wall clock (milliseconds since the Unix epoch).
  backend::Platform platform;
  // The clocks that never step, read with the wall clock at every tick: the tracker tells a suspend
  // and a step of the wall clock apart by them.
  std::function<backend::Elapsed()> elapsed = backend::system_elapsed_ms;
  // The local time zone; null means the system's.
  const date::time_zone* zone = nullptr;
  IdleProbe idle_seconds;
  Capture capture;
  Sleep sleep;
  // One diagnostic line, without its line end, for standard error.
  std::function<void(std::string_view)> diagnostic;
  // The ticker's period.
  std::chrono::milliseconds tick_interval{1000};
};

Environment system_environment();

}  // namespace kelozarne::app
