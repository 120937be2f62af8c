// Seconds into the milliseconds the tracker takes, idle time from compositor notices, the Wayland
// source against a compositor double, and a Wayland session with no source of it.
#include "idle/idle.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "idle/tests/idle_compositor.hpp"

namespace kelozarne::idle {
namespace {

using std::chrono::milliseconds;

// Worked cases: 0.0009 s is 0.9 ms, truncated to 0; −3 s is clamped to 0; 1e300 s is past 2^64 ms
// and gives the largest value.
TEST(IdleTime, SecondsBecomeWholeMilliseconds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::optional<double> seconds;
    std::optional<std::uint64_t> ms;
  };
  const Case cases[] = {
      {1.5, 1'500},
      {0.0009, 0},
      {-3.0, 0},
      {nan, std::nullopt},
      {inf, std::nullopt},
      {-inf, std::nullopt},
      {std::nullopt, std::nullopt},
      {1e300, std::numeric_limits<std::uint64_t>::max()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ms_from(c.seconds), c.ms);
  }
}

TEST(NotifiedIdle, TheNoticesPlaceTheLastInput) {
  struct Notice {
    enum { idled, resumed } kind;
    int at_ms;
  };
  struct Case {
    const char* name;
    std::vector<Notice> notices;
    int now_ms;
    int idle_ms;
  };
  const Case cases[] = {
      {"just created", {}, 0, 0},
      {"no notice yet: at most the time since creation", {}, 1000, 1000},
      {"no notice for long: input came, within the window", {}, 90'000, 1'499},
      {"idled: the input stopped one window before", {{Notice::idled, 1'500}}, 1'500, 1'500},
      {"idled a minute ago", {{Notice::idled, 1'500}}, 61'500, 61'500},
      {"idled, delivered late", {{Notice::idled, 1'520}}, 61'500, 61'480},
      {"resumed: that input is the last", {{Notice::idled, 1'500}, {Notice::resumed, 70'000}}, 70'400, 400},
      {"resumed long ago, then typing", {{Notice::idled, 1'500}, {Notice::resumed, 70'000}}, 80'000, 1'499},
      {"idled again",
       {{Notice::idled, 1'500}, {Notice::resumed, 70'000}, {Notice::idled, 73'500}},
       74'000,
       2'000},
  };
  // Notice and query times are offsets from this fixed point, so the results do not depend on the
  // real clock. "idled, delivered late": the last input is placed at 1,520 − 1,500 = 20 ms, so at
  // 61,500 the answer is 61,480. "idled again": 73,500 − 1,500 = 72,000, so at 74,000 the answer
  // is 2,000.
  const auto t0 = NotifiedIdle::Clock::time_point{} + std::chrono::hours(1);
  for (const Case& c : cases) {
    NotifiedIdle idle(activity_window, t0);
    for (const Notice& notice : c.notices) {
      const auto at = t0 + milliseconds(notice.at_ms);
      // Notices are applied in order, so a later notice overrides the last input placed by an
      // earlier one.
      notice.kind == Notice::idled ? idle.idled(at) : idle.resumed(at);
    }
    EXPECT_EQ(idle.idle(t0 + milliseconds(c.now_ms)), milliseconds(c.idle_ms)) << c.name;
  }
}

// Sets an environment variable for one test and restores it after.
class Variable {
 public:
  // Keeps the earlier value when there was one, so that the destructor restores it; otherwise it
  // unsets the variable.
  Variable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      old_ = old;
    }
    ::setenv(name, value, 1);
  }
  ~Variable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Both variables point at nothing, so no Wayland compositor answers and no session bus reaches
// Mutter.
TEST(WaylandIdleSource, WithoutCompositorOrMutterThereIsNoIdleTime) {
  const Variable display("WAYLAND_DISPLAY", "kelozarne-no-such-display");
  const Variable bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kelozarne-bus");
  const WaylandIdle idle = wayland_idle();
  EXPECT_EQ(idle.source, Source::none);
  EXPECT_EQ(idle.seconds(), std::nullopt);
}

// The source's answer once `holds` says yes; the deadline only guards against a hang.
double answer_when(const WaylandIdle& idle, bool (*holds)(double)) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  double seconds = -1;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto answer = idle.seconds();
    if (!answer) {
      return -1;
    }
    seconds = *answer;
    if (holds(seconds)) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return seconds;
}

TEST(WaylandIdleSource, WithTheSecondVersionAnIdleInhibitorDoesNotHideThePersonLeaving) {
  // A window holding an idle inhibitor (a video, a presentation) holds back the plain notification;
  // the input one of version 2 is blind to it. Version 1 offers only the plain one.
  struct Case {
    std::uint32_t version;
    bool inhibited;
    Source source;
    bool idled;
  };
  const Case cases[] = {
      {2, false, Source::ext_idle_notify_input, true},
      {2, true, Source::ext_idle_notify_input, true},
      {1, false, Source::ext_idle_notify, true},
      {1, true, Source::ext_idle_notify, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "version " << c.version << (c.inhibited ? ", inhibited" : ""));
    // Each case gets a fresh compositor and source; WAYLAND_DISPLAY takes the socket's absolute
    // path.
    IdleCompositor compositor(c.version);
    const Variable display("WAYLAND_DISPLAY", compositor.socket().c_str());
    const WaylandIdle idle = wayland_idle();
    ASSERT_EQ(idle.source, c.source);
    const auto asked = compositor.asked();
    EXPECT_EQ(asked.input, c.version >= 2 ? 1 : 0);
    EXPECT_EQ(asked.plain, c.version >= 2 ? 0 : 1);
    // The source asks for a timeout equal to the tracker's 1,500 ms activity window.
    EXPECT_EQ(asked.timeout_ms, 1500u);

    // The inhibitor is set before the timeouts pass, so in version 1 with inhibition the plain
    // notification never idles.
    compositor.inhibit(c.inhibited);
    compositor.timeouts_pass();
    if (c.idled) {
      EXPECT_GE(answer_when(idle, [](double s) { return s >= 1.5; }), 1.5);
      compositor.input();
      // The resume moves the last input to its arrival, so the answer falls back under 1 s.
      const double back = answer_when(idle, [](double s) { return s < 1.0; });
      EXPECT_GE(back, 0);
      EXPECT_LT(back, 1.0);
    } else {
      // With no idled sent, the source's answer stays capped just under the 1.5 s timeout.
      EXPECT_EQ(compositor.asked().idled_sent, 0);
      const auto answer = idle.seconds();
      ASSERT_TRUE(answer);
      EXPECT_LT(*answer, 1.5);
    }
  }
}

}  // namespace
}  // namespace kelozarne::idle
