/*
 * Reads the wall clock and the two elapsed clocks in whole milliseconds.
 */
#include "backend/clock.hpp"

#include <time.h>

#include <chrono>

namespace kelozarne::backend {

namespace {

std::int64_t read_ms(clockid_t clock) {
  timespec ts{};
  ::clock_gettime(clock, &ts);
  // Nanoseconds are truncated: 5 s and 999,999,999 ns give 5,999 ms.
  return std::int64_t{ts.tv_sec} * 1'000 + ts.tv_nsec / 1'000'000;
}

}  // namespace

std::int64_t system_now_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  // A clock set before the epoch reads 0.
  return ms < 0 ? 0 : ms;
}

Elapsed system_elapsed_ms() {
  return Elapsed{read_ms(CLOCK_MONOTONIC), read_ms(CLOCK_BOOTTIME)};
}

}  // namespace kelozarne::backend
