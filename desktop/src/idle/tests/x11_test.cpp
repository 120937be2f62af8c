// The idle time of an X display, asked of the server only while input comes: once the keys and the
// pointer have been still for a second, the time passed is added without asking, until the server tells
// of the next input by itself.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "idle/idle.hpp"
#include "ui/app.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using kelozarne::idle::x11_questions;
using kelozarne::idle::x11_reads;
using kelozarne::idle::x11_seconds;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// The answer once it reaches `seconds` (asked every 50 ms, the event loop running meanwhile), or the last
// one after a generous wait.
double idle_when(ui::App& app, bool (*reached)(double), std::chrono::seconds limit = 10s) {
  const auto deadline = Clock::now() + limit;
  double idle = -1;
  while (Clock::now() < deadline) {
    const auto answer = x11_seconds();
    if (!answer)
      return -1;
    idle = *answer;
    if (reached(idle))
      break;
    app.run_for(50ms);
  }
  return idle;
}

TEST(X11Idle, AStillDisplayIsCountedWithoutAskingAndAKeyIsSeenAtOnce) {
  // As in the app: the event loop runs between questions, and reads the server's notices as they come.
  ui::App app;
  // Twice: the server's alarm goes on telling of input after it has told once.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const double still = idle_when(app, [](double s) { return s >= 1.2; });
    ASSERT_GE(still, 1.2);
    const std::uint64_t asked = x11_questions();
    const std::uint64_t read = x11_reads();
    const auto from = Clock::now();
    app.run_for(300ms);
    const auto later = x11_seconds();
    const double passed = seconds_since(from);
    ASSERT_TRUE(later);
    EXPECT_EQ(x11_questions(), asked);  // no round trip
    EXPECT_EQ(x11_reads(), read);       // nor a read of the connection
    EXPECT_NEAR(*later - still, passed, 0.05);

    ASSERT_EQ(std::system("xdotool key shift"), 0);
    const double after = idle_when(
        app, [](double s) { return s < 1.0; }, 5s);
    EXPECT_GE(after, 0);
    EXPECT_LT(after, 1.0);
    EXPECT_GT(x11_questions(), asked);
  }
}

}  // namespace
