#pragma once
// The millisecond clock of the session: whole milliseconds since the Unix epoch. Injected wherever it
// is read, so tests set "now" exactly.

#include <cstdint>
#include <functional>

namespace kelozarne::backend {

using Clock = std::function<std::int64_t()>;

// The system wall clock, truncated to whole milliseconds; 0 when it reads earlier than the epoch.
std::int64_t system_now_ms();

}  // namespace kelozarne::backend
