// Idle time in a real headless Wayland session (testing/wayland-session: sway, which offers
// org_kde_kwin_idle, with XWayland), keys typed by wtype through the virtual-keyboard protocol, and
// the activity tracker fed the way the ticker feeds it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "activity/tracker.hpp"
#include "idle/idle.hpp"

namespace kelozarne::idle {
namespace {

using Clock = std::chrono::system_clock;
using std::chrono::milliseconds;

std::int64_t ms(Clock::time_point t) {
  return std::chrono::duration_cast<milliseconds>(t.time_since_epoch()).count();
}

// One key typed and released; returns once the compositor has taken it (wtype waits for that).
void type_key() {
  ASSERT_EQ(std::system("wtype -k space"), 0);
}

// Tracking with a one-minute idle threshold, fed from the probe the app uses in a Wayland session,
// which it asks once as it creates the tracker.
struct Tracking {
  Tracking() { EXPECT_TRUE(wayland_seconds().has_value()) << "no idle time in a Wayland session"; }

  activity::Tracker tracker = activity::Tracker::create(
      "c1", zarne_core::TrackingSettings{true, false, std::optional<std::int32_t>(1)});

  std::vector<activity::Event> tick() {
    const auto idle = ms_from(wayland_seconds());
    EXPECT_TRUE(idle.has_value()) << "no idle time in a Wayland session";
    return tracker.tick(ms(Clock::now()), idle, 0);
  }

  activity::Counts total() const {
    activity::Counts sum;
    for (const auto& [start, counts] : tracker.blocks) {
      sum.active += counts.active;
      sum.tracked += counts.tracked;
    }
    return sum;
  }
};

TEST(WaylandIdle, SwayIsAskedThroughItsKdeIdleProtocol) {
  const WaylandIdle idle = wayland_idle();
  EXPECT_EQ(idle.source, Source::kde_idle);
  ASSERT_TRUE(idle.seconds().has_value());
}

TEST(WaylandIdle, TypingEverySecondIsActiveAndNeverIdle) {
  Tracking tracking;
  const auto start = std::chrono::steady_clock::now();
  auto last_key = start;
  int checked = 0;
  for (int second = 0; second < 90; ++second) {
    std::this_thread::sleep_until(start + std::chrono::seconds(second));
    type_key();
    const auto typed = std::chrono::steady_clock::now();
    const auto gap = typed - last_key;
    last_key = typed;
    const auto before = tracking.total();
    const auto events = tracking.tick();
    EXPECT_TRUE(events.empty()) << "at second " << second;
    EXPECT_EQ(tracking.total().tracked, before.tracked + 1);
    // A loaded machine can leave more than 1.5 s between two keys; the compositor then rightly
    // reports the gap, so only the seconds that followed a key within the window must be active.
    if (second > 0 && gap < milliseconds(1400)) {
      EXPECT_EQ(tracking.total().active, before.active + 1) << "at second " << second;
      ++checked;
    }
  }
  EXPECT_FALSE(tracking.tracker.idle_since.has_value());
  EXPECT_GT(checked, 0);
}

TEST(WaylandIdle, SeventySecondsStillThenOneKeyIsOneSpellFromTheLastInputToThatKey) {
  Tracking tracking;
  const auto last_from = Clock::now();
  type_key();
  const auto last_to = Clock::now();
  const auto still = std::chrono::steady_clock::now();
  for (int second = 1; second <= 70; ++second) {
    std::this_thread::sleep_until(still + std::chrono::seconds(second));
    EXPECT_TRUE(tracking.tick().empty()) << "at second " << second;
  }
  ASSERT_TRUE(tracking.tracker.idle_since.has_value()) << "no spell after 70 s without input";
  EXPECT_GE(*tracking.tracker.idle_since, ms(last_from) - 1000);
  EXPECT_LE(*tracking.tracker.idle_since, ms(last_to) + 1000);

  const auto key_from = Clock::now();
  type_key();
  const auto key_to = Clock::now();
  std::vector<activity::Event::Idle> spells;
  for (int second = 0; second < 3; ++second) {
    for (const activity::Event& event : tracking.tick()) {
      if (const auto* spell = std::get_if<activity::Event::Idle>(&event.kind)) {
        spells.push_back(*spell);
      }
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  ASSERT_EQ(spells.size(), 1u);
  EXPECT_GE(spells[0].from, ms(last_from) - 1000);
  EXPECT_LE(spells[0].from, ms(last_to) + 1000);
  EXPECT_GE(spells[0].to, ms(key_from) - 1000);
  EXPECT_LE(spells[0].to, ms(key_to) + 1000);
}

}  // namespace
}  // namespace kelozarne::idle
