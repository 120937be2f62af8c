// The idle time of an X display, asked of the server only while input comes: once the keys and the
// pointer have been still for a second, the time passed is added without asking, until the server tells
// of the next input by itself.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/idle_time.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using kelozarne::app::x11_idle_questions;
using kelozarne::app::x11_idle_seconds;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// The answer once it reaches `seconds` (asked every 50 ms), or the last one after a generous wait.
double idle_when(bool (*reached)(double), std::chrono::seconds limit = 10s) {
  const auto deadline = Clock::now() + limit;
  double idle = -1;
  while (Clock::now() < deadline) {
    const auto answer = x11_idle_seconds();
    if (!answer)
      return -1;
    idle = *answer;
    if (reached(idle))
      break;
    std::this_thread::sleep_for(50ms);
  }
  return idle;
}

TEST(X11Idle, AStillDisplayIsCountedWithoutAskingAndAKeyIsSeenAtOnce) {
  // Twice: the server's alarm goes on telling of input after it has told once.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const double still = idle_when([](double s) { return s >= 1.2; });
    ASSERT_GE(still, 1.2);
    const std::uint64_t asked = x11_idle_questions();
    const auto from = Clock::now();
    std::this_thread::sleep_for(300ms);
    const auto later = x11_idle_seconds();
    const double passed = seconds_since(from);
    ASSERT_TRUE(later);
    EXPECT_EQ(x11_idle_questions(), asked);
    EXPECT_NEAR(*later - still, passed, 0.05);

    ASSERT_EQ(std::system("xdotool key shift"), 0);
    const double after = idle_when([](double s) { return s < 1.0; }, 5s);
    EXPECT_GE(after, 0);
    EXPECT_LT(after, 1.0);
    EXPECT_GT(x11_idle_questions(), asked);
  }
}

}  // namespace
