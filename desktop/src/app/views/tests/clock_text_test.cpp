/*
 * Tests the pure text and time helpers of the clock views: durations as "Hh MMm" and "HH:MM:SS",
 * clamped spans, the timer and day total worked out from an open session, and 12-hour local clock
 * text. Inputs at the edges of the int64 range show that the results saturate or turn empty, and
 * do not overflow.
 */
#include "app/views/clock_text.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kelozarne::app;

// Milliseconds in an hour, a minute and a second.
constexpr std::int64_t H = 3'600'000, M = 60'000, S = 1000;

// Both formats drop remaining milliseconds and never round: 59 999 ms still reads "0h 00m" and
// "00:00:59". Hours keep counting past 24 and past two digits.
TEST(ClockText, DurationsAndTimers) {
  struct Case {
    std::int64_t ms;
    const char* hm;
    const char* timer;
  };
  const std::vector<Case> cases = {
      {0, "0h 00m", "00:00:00"},
      {59 * S + 999, "0h 00m", "00:00:59"},
      {3 * H + 10 * M + 5 * S, "3h 10m", "03:10:05"},
      {25 * H, "25h 00m", "25:00:00"},
      {100 * H + 59 * M + 59 * S + 999, "100h 59m", "100:59:59"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hours_minutes(c.ms), c.hm) << c.ms;
    EXPECT_EQ(timer_text(c.ms), c.timer) << c.ms;
  }
}

// The last case, from INT64_MIN to INT64_MAX, saturates at INT64_MAX.
TEST(ClockText, IdleSpanNeverNegative) {
  EXPECT_EQ(span_ms(5 * M, 75 * M), 70 * M);
  EXPECT_EQ(span_ms(75 * M, 5 * M), 0);
  EXPECT_EQ(span_ms(INT64_MIN, INT64_MAX), INT64_MAX);
}

// `elapsed` runs from the start to now. `day_total` adds only the part of the session after
// `midnight` to `worked`.
TEST(ClockText, TimerAndDayTotalFromTheOpenSession) {
  const std::int64_t midnight = 1'700'000'000'000;
  struct Case {
    const char* name;
    std::optional<std::int64_t> started_at;
    std::int64_t now, worked;
    std::int64_t elapsed, total;
  };
  // A negative worked time is clamped to 0. A start in the future gives no elapsed time and leaves
  // only the worked time. A start at INT64_MIN saturates the timer, yet the day still counts just
  // the one hour since midnight.
  const std::vector<Case> cases = {
      {"off the clock", std::nullopt, midnight + 5 * H, 2 * H, 0, 2 * H},
      {"on the clock today", midnight + H, midnight + 3 * H, 30 * M, 2 * H, 2 * H + 30 * M},
      // Begun at 23:00, seen at 01:30: the timer counts from 23:00, today only from midnight.
      {"across midnight", midnight - H, midnight + 90 * M, 0, 150 * M, 90 * M},
      {"start in the future", midnight + 2 * H, midnight + H, 15 * M, 0, 15 * M},
      {"negative worked time", std::nullopt, midnight, -5 * H, 0, 0},
      {"wild start", INT64_MIN, midnight + H, 0, INT64_MAX, H},
  };
  for (const Case& c : cases) {
    ClockFigures f = clock_figures(c.started_at, c.now, midnight, c.worked);
    EXPECT_EQ(f.elapsed, c.elapsed) << c.name;
    EXPECT_EQ(f.day_total, c.total) << c.name;
  }
}

TEST(ClockText, LocalClockOfTwelveHours) {
  // The zone comes from the tz database that the date library reads.
  const date::time_zone* zone = date::locate_zone("America/New_York");
  // 2024-01-15 00:00 UTC is 19:00 the day before in New York (UTC-5).
  const std::int64_t base = 1'705'276'800'000;
  struct Case {
    std::int64_t ms;
    const char* text;
  };
  // Times the zone cannot convert, at either end of the int64 range, give an empty string.
  const std::vector<Case> cases = {
      {base, "7:00 PM"},
      {base + 5 * H + 5 * M, "12:05 AM"},
      {base + 14 * H + 9 * M + 59 * S, "9:09 AM"},
      {base + 17 * H, "12:00 PM"},
      {base + 5 * H - 1, "11:59 PM"},
      {INT64_MAX, ""},
      {INT64_MIN, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(local_clock_text(c.ms, zone), c.text) << c.ms;
}

}  // namespace
