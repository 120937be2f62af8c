/*
 * Converts reported seconds to whole milliseconds, and tracks idle time from a compositor's idled
 * and resumed notices by keeping one time point for the last input and a flag saying whether the
 * notification is idle.
 */
#include "idle/idle.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelozarne::idle {

std::optional<std::uint64_t> ms_from(std::optional<double> seconds) {
  if (!seconds || !std::isfinite(*seconds)) {
    return std::nullopt;
  }
  const double ms = std::max(*seconds, 0.0) * 1000.0;
  // 2^64: converting anything at or above it to an unsigned 64-bit integer is undefined.
  if (ms >= 18446744073709551616.0) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return static_cast<std::uint64_t>(ms);
}

NotifiedIdle::NotifiedIdle(std::chrono::milliseconds timeout, Clock::time_point created)
    : timeout_(timeout), last_input_(created) {}

void NotifiedIdle::idled(Clock::time_point at) {
  idled_ = true;
  last_input_ = at - timeout_;
}

void NotifiedIdle::resumed(Clock::time_point at) {
  idled_ = false;
  last_input_ = at;
}

std::chrono::milliseconds NotifiedIdle::idle(Clock::time_point now) const {
  const auto since = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(now - last_input_),
                              std::chrono::milliseconds{0});
  if (idled_) {
    return since;
  }
  // Not idled, the answer is capped at timeout − 1: with a 1,500 ms timeout, 90 s since creation
  // reads 1,499 ms.
  return std::min(since, timeout_ - std::chrono::milliseconds{1});
}

}  // namespace kelozarne::idle
