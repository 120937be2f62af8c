// The one main window: shown, brought to the front, re-opened on the same controller.
#include "tray/command.hpp"
#include "view_fixture.hpp"

namespace kelozarne::app::views_testing {
namespace {

namespace sim = ui::testing;

TEST_F(ViewTest, ShowTwiceKeepsOneWindowOfTheAskedSize) {
  auto tracker = create();
  ui::Window& w = show(tracker);
  auto first = read(tracker).window;
  show_window(tracker, app);
  EXPECT_EQ(app.windows().size(), 1u);
  EXPECT_EQ(read(tracker).window, first);
  EXPECT_EQ(w.viewport_size(), (ui::Size{440, 620}));
  // Connecting: the new window did not ask for the e-mail field.
  EXPECT_FALSE(read(tracker).email.read(app).focus_handle.is_focused(w));
}

TEST_F(ViewTest, ClosedWindowReopensOnTheSameControllerWithTheFormAsItWas) {
  auto tracker = create();
  settle(tracker);
  ui::Window& w = show(tracker);
  sim::type_text(w, "ana@example.com");
  auto first = *read(tracker).window;
  w.remove();
  app.run_until_idle();
  EXPECT_FALSE(first.is_open());

  ui::Window& again = show(tracker);
  ASSERT_NE(*read(tracker).window, first);
  EXPECT_EQ(app.windows().size(), 1u);
  const auto& email = read(tracker).email.read(app);
  EXPECT_EQ(email.content, "ana@example.com");
  EXPECT_TRUE(email.focus_handle.is_focused(again));
}

TEST_F(ViewTest, TickerRedrawsTheRunningTimerAndAnIdleSpellReopensAClosedWindow) {
  serve_worker(true, settings_json(true, false, 1));
  service.on("POST", company_path("c1", "/activity"), reply(204, ""));
  auto tracker = signed_in_app();
  show(tracker);
  // A draw still queued from the sign-in is done now, so that only the tick can draw the next frame.
  app.run_until_idle();
  ASSERT_TRUE(shows(window(tracker), "01:00:00"));
  now += 1'000;
  app.run_until_idle();
  EXPECT_TRUE(shows(window(tracker), "01:00:00"));
  tick(tracker);
  app.run_until_idle();
  EXPECT_TRUE(shows(window(tracker), "01:00:01"));

  window(tracker).remove();
  app.run_until_idle();
  ASSERT_FALSE(read(tracker).window->is_open());
  idle_seconds = 120;
  now += 1'000;
  tick(tracker);
  idle_seconds = 0;
  now += 1'000;
  tick(tracker);
  app.run_until_idle();
  ASSERT_TRUE(read(tracker).idle);
  EXPECT_TRUE(read(tracker).window->is_open());
  EXPECT_EQ(app.windows().size(), 1u);
  settle(tracker);
}

TEST_F(ViewTest, OpenFromTheStatusBarReopensTheWindowOnTheSameClock) {
  serve_worker(true);
  auto tracker = signed_in_app();
  show(tracker).remove();
  app.run_until_idle();
  EXPECT_TRUE(app.windows().empty());
  now = now + 5'000;

  // The command runs inside an update of the controller; the window opens once that has ended.
  update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) { t.command(tray::Command::Open, cx); });
  ASSERT_EQ(app.windows().size(), 1u);
  ui::Window& w = window(tracker);
  w.draw();
  EXPECT_TRUE(shows(w, "01:00:05"));
  EXPECT_TRUE(shows(w, "Clock out"));
}

}  // namespace
}  // namespace kelozarne::app::views_testing
