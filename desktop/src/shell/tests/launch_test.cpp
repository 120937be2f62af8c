// Start-up on the offscreen platform, which has no system tray.
#include "shell/launch.hpp"

#include <gtest/gtest.h>

#include "tests/fixture.hpp"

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
  std::string stderr_;
};

TEST_F(LaunchTest, WithoutATrayTheControllerRunsOnAndSaysWhyOnce) {
  auto tracker = launch();
  EXPECT_EQ(stderr_, "tray icon unavailable: the desktop has no system tray\n");
  EXPECT_FALSE(read(tracker).tray);
  settle(tracker);
  EXPECT_TRUE(read(tracker).auth.is<Auth::SignedOut>());
}

}  // namespace
}  // namespace kelozarne::app::testing
