// Start-up on a real X server with a real tray host: the status-bar item follows the controller and its
// menu reaches it through the command loop.
#include <gtest/gtest.h>

#include "shell/launch.hpp"
#include "tests/fixture.hpp"
#include "tray/tests/tray_host.hpp"
#include "ui/window.hpp"

namespace kelozarne::app::testing {
namespace {

class LaunchTrayTest : public AppTest {
 protected:
  void SetUp() override { ASSERT_TRUE(host_.wait_ready()) << "trayer did not take the tray selection"; }

  ui::Entity<TrackerApp> launch() {
    shell::launch(app, service.url(), environment());
    return app.global<Tracker>().app;
  }
  const tray::Tray& tray_of(const ui::Entity<TrackerApp>& tracker) { return *read(tracker).tray; }

  tray::testing::TrayHost host_;
};

TEST_F(LaunchTrayTest, TrayShowsConnectingThenSignedOutAndItsQuitEndsTheApplication) {
  auto tracker = launch();
  ASSERT_TRUE(read(tracker).tray);
  EXPECT_EQ(tray_of(tracker).status_item().text(), "Connecting…");
  settle(tracker);
  EXPECT_EQ(tray_of(tracker).status_item().text(), "Signed out");

  ASSERT_TRUE(tray::testing::choose(app, tray_of(tracker), "Quit KeloZarne"));
  EXPECT_TRUE(app.run_until([&] { return app.quit_requested(); }, 10s));
}

TEST_F(LaunchTrayTest, ClockItemClocksInAndTheTrayShowsTheRunningClock) {
  store_session();
  service.on("POST", REFRESH, reply(200, auth_body()));
  serve_worker(false);
  auto tracker = launch();
  settle(tracker);
  tick(tracker);  // a refresh leaves the tray to the next tick
  EXPECT_EQ(tray_of(tracker).status_item().text(), "Not clocked in");
  ASSERT_TRUE(tray_of(tracker).toggle_item().enabled());

  service.on("POST", company_path("c1", "/clock-in"),
             reply(200, R"({"id":"w1","company_id":"c1","user_id":"u1","started_at":)" +
                            std::to_string(NOW - 3'600'000) + "}"));
  serve_worker(true);
  ASSERT_TRUE(tray::testing::choose(app, tray_of(tracker), "Clock in"));
  ASSERT_TRUE(app.run_until([&] { return read(tracker).active.has_value() && !read(tracker).busy; }, 10s))
      << fmt::format("{}", fmt::join(paths(), ", ")) << " " << read(tracker).message.value_or("");
  tick(tracker);
  EXPECT_EQ(tray_of(tracker).status_item().text(), "On the clock · Company c1 · 1h 00m");
  EXPECT_EQ(tray_of(tracker).icon().title(), "1:00");
  EXPECT_EQ(tray_of(tracker).toggle_item().text(), "Clock out");
  EXPECT_EQ(requests_to("POST", company_path("c1", "/clock-in")).size(), 1u);
}

// An application that autostarts before the panel: no tray host at launch.
class LaunchBeforeTheTrayTest : public AppTest {
 protected:
  ui::Entity<TrackerApp> launch() {
    shell::launch(app, service.url(), environment());
    return app.global<Tracker>().app;
  }
  // Closes the one open window as its close button would.
  void close_window() {
    auto windows = app.windows();
    ASSERT_EQ(windows.size(), 1u);
    ui::Window* w = nullptr;
    (void)windows.at(0).update([&](ui::Window& window, ui::App&) { w = &window; });
    w->remove();
  }
};

TEST_F(LaunchBeforeTheTrayTest, AHostStartingLaterGetsTheItemAndClosingTheWindowAsksForTheHostThen) {
  ASSERT_FALSE(tray::testing::tray_host_running());
  auto tracker = launch();
  settle(tracker);
  ASSERT_TRUE(read(tracker).tray) << "on X11 the item waits for a tray host";

  // The panel comes up two seconds after the application.
  app.run_until([] { return false; }, 2s);
  tray::testing::TrayHost host;
  ASSERT_TRUE(host.wait_ready()) << "trayer did not take the tray selection";
  ASSERT_TRUE(tray::testing::placed_icon(app, *read(tracker).tray)) << "the late host never got the icon";

  close_window();
  EXPECT_FALSE(app.quit_requested()) << "the tray item is there to reach the application by";
  ASSERT_TRUE(tray::testing::choose(app, *read(tracker).tray, "Open KeloZarne"));
  ASSERT_TRUE(app.run_until([&] { return app.windows().size() == 1; }, 10s));

  // The panel goes away: nothing would be left to reach the application by once the window closes.
  host.stop();
  ASSERT_TRUE(app.run_until([&] { return !read(tracker).tray->shown(); }, 10s));
  close_window();
  EXPECT_TRUE(app.quit_requested());
}

}  // namespace
}  // namespace kelozarne::app::testing
