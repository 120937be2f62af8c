// Start-up where a StatusNotifierWatcher runs: the application's own item as a panel sees it through a
// whole clock-in and clock-out, driven from the item's menu.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>

#include "shell/launch.hpp"
#include "tests/fixture.hpp"
#include "tray/tests/native_sni_host.hpp"
#include "tray/tray.hpp"

namespace kelozarne::app::testing {
namespace {

// Fixture that launches the application and looks at its status-notifier item from the panel's
// side, through `host`.
class LaunchStatusNotifierTest : public AppTest {
 protected:
  // Returns the controller entity that `shell::launch` leaves in the `Tracker` global, so tests
  // can read and drive it.
  ui::Entity<TrackerApp> launch() {
    shell::launch(app, service.url(), environment());
    return app.global<Tracker>().app;
  }
  // Reads the item's `XAyatanaLabel` property as the panel would. It is expected to be "" while
  // off the clock.
  std::string label() { return host.properties().value("XAyatanaLabel").toString().toStdString(); }
  // Takes the third menu entry, or "" when the menu has fewer than three. A disabled entry gets "
  // (disabled)" appended, so an expected "Clock in" also proves the entry is enabled.
  std::string toggle_entry() {
    auto menu = host.menu();
    return menu.size() > 2 ? menu[2].label + (menu[2].enabled ? "" : " (disabled)") : "";
  }

  tray::testing::StatusNotifierHost host{app};
};

TEST_F(LaunchStatusNotifierTest, TheLabelFollowsAClockInFromTheMenuAndTheClockOut) {
  // The watcher must run before launch, because the item registers with it at start-up.
  host.start_watcher();
  store_session();
  service.on("POST", REFRESH, reply(200, auth_body()));
  serve_worker(false);
  auto tracker = launch();
  ASSERT_TRUE(host.wait_for_item()) << "the item never registered with the watcher";
  settle(tracker);
  // A tick after settling pushes the current state to the item before the menu and label are
  // checked.
  tick(tracker);
  EXPECT_EQ(toggle_entry(), "Clock in");
  EXPECT_EQ(label(), "");

  // "Clock in" chosen in the panel's menu reaches the service.
  const std::string session =
      R"({"id":"w1","company_id":"c1","user_id":"u1","started_at":)" + std::to_string(NOW);
  service.on("POST", company_path("c1", "/clock-in"), reply(200, session + "}"));
  service.on("GET", ACTIVE, reply(200, R"({"session":)" + session + R"(},"company_name":"Smith & Sons"})"));
  // The same event id is sent again for the clock-out below, since it targets the toggle entry
  // whatever its label says.
  ASSERT_TRUE(host.menu_event(3, "clicked"));
  ASSERT_TRUE(app.run_until([&] { return read(tracker).active.has_value() && !read(tracker).busy; }, 10s));
  EXPECT_EQ(requests_to("POST", company_path("c1", "/clock-in")).size(), 1u);
  tick(tracker);
  EXPECT_EQ(label(), "0:00");
  EXPECT_EQ(toggle_entry(), "Clock out");

  // Adds 60,000 ms, one minute, so the label moves from "0:00" to "0:01".
  now += 60'000;
  tick(tracker);
  EXPECT_EQ(label(), "0:01");
  // The signal list checked below has no second "0:01", so an unchanged label must not emit a new
  // signal.
  tick(tracker);  // the same minute: nothing new for the panel

  service.on("POST", company_path("c1", "/sessions/w1/clock-out"),
             reply(200, session + R"(,"ended_at":)" + std::to_string(now.load()) + "}"));
  service.on("GET", ACTIVE, reply(200, "null"));
  ASSERT_TRUE(host.menu_event(3, "clicked"));
  ASSERT_TRUE(app.run_until([&] { return !read(tracker).active.has_value() && !read(tracker).busy; }, 10s));
  tick(tracker);
  EXPECT_EQ(label(), "");
  EXPECT_EQ(toggle_entry(), "Clock in");
  EXPECT_EQ(requests_to("POST", company_path("c1", "/sessions/w1/clock-out")).size(), 1u);

  std::vector<QStringList> labels = host.signals_named("XAyatanaNewLabel");
  // Exactly three label signals, each with the "00:00" guide: clock-in, the minute passing, and
  // the clearing at clock-out.
  EXPECT_EQ(labels, (std::vector<QStringList>{{"0:00", "00:00"}, {"0:01", "00:00"}, {"", "00:00"}}));
  for (const auto& line : host.log())
    std::cout << "  " << line << "\n";
}

}  // namespace
}  // namespace kelozarne::app::testing
