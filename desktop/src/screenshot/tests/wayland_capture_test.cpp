// A real capture in a headless Wayland session: sway with two 1280 x 720 outputs side by side, painted
// #129ad6 and #e85c21, and the desktop portal on a private session bus (testing/wayland-session).
#include <gtest/gtest.h>

#include <filesystem>

#include "jpeg_decode.hpp"
#include "screenshot/screens.hpp"

namespace kelozarne::screenshot {
namespace {

using testing::pixel;
using testing::Rgb;

using testing::left_colour;
using testing::right_colour;

TEST(WaylandCapture, ScreensAreTheOutputsAtTheirLogicalOrigins) {
  auto listed = screens();
  ASSERT_TRUE(listed.has_value()) << listed.error().text();
  ASSERT_EQ(listed->size(), 2u);
  const Rgb colours[] = {left_colour, right_colour};
  for (const Screen& screen : *listed) {
    SCOPED_TRACE(screen.x);
    ASSERT_TRUE(screen.x == 0 || screen.x == 1280);
    EXPECT_EQ(screen.y, 0);
    ASSERT_EQ(screen.image.width, 1280u);
    ASSERT_EQ(screen.image.height, 720u);
    const Rgb colour = colours[screen.x == 0 ? 0 : 1];
    for (const auto& [x, y] : {std::pair{0u, 0u}, std::pair{640u, 360u}, std::pair{1279u, 719u}}) {
      EXPECT_EQ(pixel(screen.image, x, y), colour) << "at (" << x << ", " << y << ")";
    }
  }
}

TEST(WaylandCapture, CaptureJpegPutsBothOutputsSideBySideAndLeavesNoPictureBehind) {
  auto jpeg = capture_jpeg();
  ASSERT_TRUE(jpeg.has_value()) << jpeg.error().text();
  testing::expect_two_screens_side_by_side(*jpeg, left_colour, right_colour);
  // The wlroots portal writes its picture there; the capture removes it once read.
  EXPECT_FALSE(std::filesystem::exists("/tmp/out.png"));
}

TEST(WaylandCapture, APortalThatFailsTheRequestGivesACaptureError) {
  // The wlroots portal cannot write its picture over a directory and answers the request with a failure.
  std::filesystem::create_directory("/tmp/out.png");
  auto jpeg = capture_jpeg();
  std::filesystem::remove("/tmp/out.png");
  ASSERT_FALSE(jpeg.has_value());
  EXPECT_EQ(jpeg.error().text(), "capture a screen: the desktop portal refused the screenshot");
}

}  // namespace
}  // namespace kelozarne::screenshot
