// What the controller shows in the status-bar item, and what the menu's commands do to it.
#include <gtest/gtest.h>

#include "tests/fixture.hpp"
#include "tray/state.hpp"

namespace kelozarne::app::testing {
namespace {

using tray::State;

// A session w1 of user u1 in company c1 started at `started_at` with no end. Its company name
// "Acme" is what the status text shows.
zarne_core::ActiveSession on_clock_since(std::int64_t started_at) {
  zarne_core::ActiveSession active;
  active.session = {"w1", "c1", "u1", started_at, std::nullopt};
  active.company_name = "Acme";
  return active;
}

class TraySyncTest : public AppTest {};

// The four `State` fields are status text, clock title, toggle command and an on-the-clock flag.
// Before settling, the state is "Connecting…".
TEST_F(TraySyncTest, StateFollowsTheSignInState) {
  auto tracker = create();
  // `tray_state` takes the time explicitly, so every elapsed time here is measured against NOW.
  EXPECT_EQ(read(tracker).tray_state(NOW), (State{"Connecting…", std::nullopt, std::nullopt, false}));
  update(tracker, [](TrackerApp& t, TrackerApp::Cx&) { t.auth.state = Auth::SignedOut{}; });
  EXPECT_EQ(read(tracker).tray_state(NOW), (State{"Signed out", std::nullopt, std::nullopt, false}));
}

TEST_F(TraySyncTest, SignedInStateShowsTheClockAndWhetherItCanBeToggled) {
  serve_worker(false);
  auto tracker = signed_in_app();
  constexpr std::int64_t MINUTE = 60'000;
  // The toggle command appears only with a company known and nothing in flight. A start in the
  // future clamps to 0:00, and hours go past 24 without wrapping. Minutes round down: 59 minutes
  // and 59 seconds show "0:59".
  struct Case {
    const char* name;
    std::optional<std::int64_t> started;  // none: off the clock
    std::optional<std::string> company;
    bool busy;
    State state;
  } cases[] = {
      {"off the clock", std::nullopt, "c1", false, {"Not clocked in", std::nullopt, tray::CLOCK_IN, false}},
      {"no company",
       std::nullopt,
       std::nullopt,
       false,
       {"Not clocked in", std::nullopt, std::nullopt, false}},
      {"clock-in in flight", std::nullopt, "c1", true, {"Not clocked in", std::nullopt, std::nullopt, false}},
      {"1h 05m",
       NOW - 65 * MINUTE,
       "c1",
       false,
       {"On the clock · Acme · 1h 05m", "1:05", tray::CLOCK_OUT, true}},
      {"clock-out in flight",
       NOW - 65 * MINUTE,
       "c1",
       true,
       {"On the clock · Acme · 1h 05m", "1:05", std::nullopt, true}},
      {"start in the future",
       NOW + 5 * MINUTE,
       "c1",
       false,
       {"On the clock · Acme · 0h 00m", "0:00", tray::CLOCK_OUT, true}},
      {"hours not wrapped",
       NOW - (25 * 60 + 3) * MINUTE,
       "c1",
       false,
       {"On the clock · Acme · 25h 03m", "25:03", tray::CLOCK_OUT, true}},
      {"a second short of the hour",
       NOW - 60 * MINUTE + 1'000,
       "c1",
       false,
       {"On the clock · Acme · 0h 59m", "0:59", tray::CLOCK_OUT, true}},
      {"the hour",
       NOW - 60 * MINUTE,
       "c1",
       false,
       {"On the clock · Acme · 1h 00m", "1:00", tray::CLOCK_OUT, true}},
  };
  for (const auto& c : cases) {
    update(tracker, [&](TrackerApp& t, TrackerApp::Cx&) {
      // Every case sets all three fields, so no case inherits state from the one before.
      t.active = c.started ? std::optional(on_clock_since(*c.started)) : std::nullopt;
      t.company = c.company;
      t.busy = c.busy;
    });
    EXPECT_EQ(read(tracker).tray_state(NOW), c.state) << c.name;
  }
}

// The tray's toggle follows the clock button's guards. Signed out, nothing starts; signed in with
// company c1, a clock-in starts at once and sends exactly one request.
TEST_F(TraySyncTest, ToggleCommandHasTheClockButtonsGuards) {
  auto signed_out = create();
  settle(signed_out);
  ASSERT_TRUE(read(signed_out).auth.is<Auth::SignedOut>());
  update(signed_out, [](TrackerApp& t, TrackerApp::Cx& cx) { t.command(tray::Command::Toggle, cx); });
  // `busy` staying false shows that no request was started.
  EXPECT_FALSE(read(signed_out).busy) << "signed out: nothing starts";

  serve_worker(false);
  service.on("POST", company_path("c1", "/clock-in"), reply(200, active_json("c1")));
  auto signed_in = signed_in_app();
  update(signed_in, [](TrackerApp& t, TrackerApp::Cx& cx) { t.command(tray::Command::Toggle, cx); });
  EXPECT_TRUE(read(signed_in).busy) << "the clock-in started";
  settle(signed_in);
  EXPECT_EQ(requests_to("POST", company_path("c1", "/clock-in")).size(), 1u);
}

TEST_F(TraySyncTest, QuitCommandEndsTheApplicationAtOnce) {
  auto tracker = create();
  // Quit takes effect inside the update itself, with no settling needed before `quit_requested` is
  // true.
  update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) { t.command(tray::Command::Quit, cx); });
  EXPECT_TRUE(app.quit_requested());
}

}  // namespace
}  // namespace kelozarne::app::testing
