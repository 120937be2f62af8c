#include "app/idle_time.hpp"

#include <cmath>
#include <limits>

namespace kelozarne::app {

std::optional<std::uint64_t> idle_ms_from(std::optional<double> seconds) {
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

}  // namespace kelozarne::app
