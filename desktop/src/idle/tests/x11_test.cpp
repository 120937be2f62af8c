// The idle time of an X display, asked of the server only while input comes: once the keys and the
// pointer have been still for a second, the time passed is added without asking, until the server tells
// of the next input by itself.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "idle/idle.hpp"
#include "ui/app.hpp"
// Last: Xlib's macros (None, Bool, Status) would clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/scrnsaver.h>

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

// The test's own connection: the pointer moved through XTest, and the server's idle time asked directly.
class Server {
 public:
  Server() : display_(XOpenDisplay(nullptr), XCloseDisplay) {}

  bool usable() const {
    int event = 0, error = 0, major = 0, minor = 0;
    return display_ && XTestQueryExtension(display_.get(), &event, &error, &major, &minor);
  }

  // Moves the pointer and returns once the server has taken the motion.
  void move() {
    x_ = x_ == 10 ? 20 : 10;
    XTestFakeMotionEvent(display_.get(), -1, x_, x_, CurrentTime);
    XSync(display_.get(), False);
  }

  double idle() {
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    XScreenSaverQueryInfo(display_.get(), DefaultRootWindow(display_.get()), info);
    const double seconds = static_cast<double>(info->idle) / 1000.0;
    XFree(info);
    return seconds;
  }

 private:
  std::unique_ptr<Display, int (*)(Display*)> display_;
  int x_ = 10;
};

TEST(X11Idle, InputRightAsTheDisplayTurnsStillIsSeen) {
  // The server's alarm tells of input only when its idle counter falls from above the alarm's value.
  // Input that comes within a millisecond of the answer that made the display still is the edge: the
  // pointer moves right after the first, second or third answer of a second or more, each taken as
  // fast as the server answers, many times over.
  ui::App app;
  Server server;
  ASSERT_TRUE(server.usable());
  for (int attempt = 0; attempt < 12; ++attempt) {
    SCOPED_TRACE(attempt);
    server.move();
    while (server.idle() < 0.95)
      app.run_for(20ms);
    int answers_of_a_second = 0;
    while (answers_of_a_second <= attempt % 3) {
      const auto answer = x11_seconds();
      ASSERT_TRUE(answer);
      if (*answer >= 1.0)
        ++answers_of_a_second;
    }
    server.move();
    // A person at work: the pointer goes on moving, and the app's idle time stays the server's, give
    // or take the time its notice takes to come.
    for (int step = 0; step < 3; ++step) {
      app.run_for(100ms);
      const double before = server.idle();
      const auto answer = x11_seconds();
      const double after = server.idle();
      ASSERT_TRUE(answer);
      EXPECT_GE(*answer, before - 0.01) << "step " << step;
      ASSERT_LE(*answer, after + 0.01) << "step " << step;
      server.move();
    }
  }
}

}  // namespace
