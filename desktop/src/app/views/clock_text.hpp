#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace date {
class time_zone;
}

// The figures of the clock card and the idle prompt, made afresh on every frame from the wall clock.
namespace kelozarne::app {

// "{}h {:02}m": whole hours (not wrapped at 24) and the minutes past them. `ms` must not be negative.
std::string hours_minutes(std::int64_t ms);

// "{:02}:{:02}:{:02}" of hours, minutes and seconds; hours may have more digits. `ms` must not be
// negative.
std::string timer_text(std::int64_t ms);

// The instant in `zone` (null: the system's) as "9:05 AM"; empty when the calendar cannot represent
// it.
std::string local_clock_text(std::int64_t ms, const date::time_zone* zone);

// to − from, raised to 0 when negative.
std::int64_t span_ms(std::int64_t from, std::int64_t to);

struct ClockFigures {
  std::int64_t elapsed = 0;    // of the open work session, never negative
  std::int64_t day_total = 0;  // today's ended work plus the part of the open one since `day_start`
};

// `started_at` is the open work session's start (none off the clock); `day_start` the local midnight
// that began today. A session begun before midnight counts into today only from midnight on.
ClockFigures clock_figures(std::optional<std::int64_t> started_at, std::int64_t now, std::int64_t day_start,
                           std::int64_t worked_ms);

}  // namespace kelozarne::app
