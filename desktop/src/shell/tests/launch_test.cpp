// Start-up on the offscreen platform, which has no system tray.
#include "shell/launch.hpp"

#include <gtest/gtest.h>

#include "input/text_input.hpp"
#include "tests/fixture.hpp"
#include "ui/testing.hpp"
#include "ui/window.hpp"

namespace kelozarne::app::testing {
namespace {

class LaunchTest : public AppTest {
 protected:
  ui::Entity<TrackerApp> launch() {
    ::testing::internal::CaptureStderr();
    shell::launch(app, service.url(), environment());
    stderr_ = ::testing::internal::GetCapturedStderr();
    return app.global<Tracker>().app;
  }
  // The one open window, drawn once so its elements and focus are in place.
  ui::Window& window() {
    auto windows = app.windows();
    EXPECT_EQ(windows.size(), 1u);
    ui::Window* w = nullptr;
    (void)windows.at(0).update([&](ui::Window& window, ui::App&) { w = &window; });
    w->draw();
    return *w;
  }

  std::string stderr_;
};

TEST_F(LaunchTest, WithoutATrayTheControllerRunsOnAndSaysWhyOnce) {
  auto tracker = launch();
  EXPECT_EQ(stderr_, "tray icon unavailable: the desktop has no system tray\n");
  EXPECT_FALSE(read(tracker).tray);
  settle(tracker);
  EXPECT_TRUE(read(tracker).auth.is<Auth::SignedOut>());
  ASSERT_EQ(app.windows().size(), 1u);
  EXPECT_FALSE(app.quit_requested());

  // Nothing would be left to reach the controller by: the last window closing ends the application.
  window().remove();
  EXPECT_TRUE(app.quit_requested());
}

TEST_F(LaunchTest, CommandQQuitsEvenWithTheFocusInASignInField) {
  auto tracker = launch();
  settle(tracker);
  auto& w = window();
  ASSERT_TRUE(w.focused_id()) << "the sign-in form focuses its email field";
  ui::testing::keystroke(w, "ctrl-q");
  EXPECT_TRUE(app.quit_requested());
}

TEST_F(LaunchTest, EnterSubmitsOnlyInsideTheSignInForm) {
  auto tracker = launch();
  settle(tracker);
  auto& w = window();
  w.blur();
  ui::testing::keystroke(w, "enter");
  EXPECT_EQ(read(tracker).message, std::nullopt) << "outside the form enter does nothing";

  w.focus(read(tracker).email.read(app).focus_handle);
  w.draw();
  ui::testing::keystroke(w, "enter");
  EXPECT_EQ(read(tracker).message, "Enter your email and password.");
}

TEST_F(LaunchTest, OpenCommandAndReopenShowTheSameControllerAgain) {
  shell::install_reopen(app);
  auto tracker = launch();
  settle(tracker);
  window().remove();
  ASSERT_TRUE(app.windows().empty());

  // The open command runs inside the controller's update; the window opens when that update ends.
  update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) { t.command(tray::Command::Open, cx); });
  ASSERT_EQ(app.windows().size(), 1u);
  EXPECT_EQ(read(tracker).window, app.windows()[0]);

  window().remove();
  app.reopen();
  ASSERT_EQ(app.windows().size(), 1u);
  EXPECT_EQ(read(tracker).window, app.windows()[0]);
  app.reopen();
  EXPECT_EQ(app.windows().size(), 1u) << "an open window is brought forward, not doubled";
}

}  // namespace
}  // namespace kelozarne::app::testing
