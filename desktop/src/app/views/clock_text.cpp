#include "app/views/clock_text.hpp"

#include <date/tz.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "app/local_zone.hpp"

namespace kelozarne::app {

std::string hours_minutes(std::int64_t ms) {
  return fmt::format("{}h {:02}m", ms / 3'600'000, ms / 60'000 % 60);
}

std::string timer_text(std::int64_t ms) {
  std::int64_t seconds = ms / 1000;
  return fmt::format("{:02}:{:02}:{:02}", ms / 3'600'000, seconds % 3600 / 60, seconds % 60);
}

std::string local_clock_text(std::int64_t ms, const date::time_zone* zone) {
  // Beyond the calendar's years the conversion would overflow its day count.
  constexpr std::int64_t LIMIT = 32'000LL * 366 * 86'400'000;
  if (ms < -LIMIT || ms > LIMIT)
    return {};
  if (zone == nullptr)
    zone = system_zone();
  const date::sys_time<std::chrono::milliseconds> instant{std::chrono::milliseconds(ms)};
  // Without a zone database the time is UTC's.
  const auto local = zone ? zone->to_local(instant).time_since_epoch() : instant.time_since_epoch();
  auto day = date::floor<date::days>(local);
  date::hh_mm_ss<std::chrono::minutes> time(date::floor<std::chrono::minutes>(local - day));
  int hour = static_cast<int>(time.hours().count());
  // Written by hand: "%p" of the C library follows the process locale, which the UI platform takes
  // from the environment, where it may be empty.
  return fmt::format("{}:{:02} {}", hour % 12 == 0 ? 12 : hour % 12, time.minutes().count(),
                     hour < 12 ? "AM" : "PM");
}

namespace {

// Times come from the service: a wild value must not overflow into a wrong figure.
std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_sub_overflow(a, b, &r))
    return b < 0 ? INT64_MAX : INT64_MIN;
  return r;
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? INT64_MAX : INT64_MIN;
  return r;
}

}  // namespace

std::int64_t span_ms(std::int64_t from, std::int64_t to) {
  return std::max<std::int64_t>(saturating_sub(to, from), 0);
}

ClockFigures clock_figures(std::optional<std::int64_t> started_at, std::int64_t now, std::int64_t day_start,
                           std::int64_t worked_ms) {
  ClockFigures figures;
  std::int64_t running = 0;
  if (started_at) {
    figures.elapsed = std::max<std::int64_t>(saturating_sub(now, *started_at), 0);
    running = std::max<std::int64_t>(saturating_sub(now, std::max(*started_at, day_start)), 0);
  }
  figures.day_total = std::max<std::int64_t>(saturating_add(worked_ms, running), 0);
  return figures;
}

}  // namespace kelozarne::app
