#pragma once
// The system's idle time as the tracker takes it.

#include <cstdint>
#include <optional>

namespace kelozarne::app {

// Milliseconds from the seconds the system reported: negative counts as 0, beyond the unsigned 64-bit
// range as its largest value; none when the system gave no finite answer.
std::optional<std::uint64_t> idle_ms_from(std::optional<double> seconds);

// Seconds since the last keyboard or mouse input on the X display, from the XScreenSaver extension;
// none without a display or the extension. UI thread only.
std::optional<double> x11_idle_seconds();

}  // namespace kelozarne::app
