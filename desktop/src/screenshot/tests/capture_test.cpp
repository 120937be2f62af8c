// A real capture from a private X server with two RandR monitors painted in known colours.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include "jpeg_decode.hpp"
#include "screenshot/screens.hpp"

namespace kelozarne::screenshot {
namespace {

using testing::pixel;
using testing::Rgb;

// Channels chosen so that a swapped or shifted channel shows.
using testing::left_colour;
using testing::right_colour;

// The left and right halves of the 3,840 x 1,080 root painted in the two colours.
class PaintedDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(xcb_connection_has_error(painter_.get()), 0);
    paint(0, left_colour);
    paint(1920, right_colour);
    // A round trip: every window is mapped and painted before another client reads the pixels.
    std::free(xcb_get_input_focus_reply(painter_.get(), xcb_get_input_focus(painter_.get()), nullptr));
  }

  // An unmanaged window over one monitor whose background is the colour; it lives as long as painter_.
  void paint(std::int16_t x, Rgb colour) {
    xcb_connection_t* c = painter_.get();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const std::uint32_t pixel = static_cast<std::uint32_t>(colour[0] << 16 | colour[1] << 8 | colour[2]);
    const std::uint32_t values[] = {pixel, 1};
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, x, 0, 1920, 1080, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
  }

  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> painter_{xcb_connect(nullptr, nullptr),
                                                                        xcb_disconnect};
};

class TwoMonitors : public PaintedDisplay {
 protected:
  void SetUp() override {
    // The server is shared by every test of this program: whatever an earlier one left is set anew.
    ASSERT_EQ(
        std::system("xrandr --output screen --auto >/dev/null 2>&1; "
                    "xrandr --delmonitor Left >/dev/null 2>&1; xrandr --delmonitor Right >/dev/null 2>&1; "
                    "xrandr --setmonitor Left 1920/508x1080/286+0+0 screen >/dev/null 2>&1 && "
                    "xrandr --setmonitor Right 1920/508x1080/286+1920+0 none >/dev/null 2>&1"),
        0);
    PaintedDisplay::SetUp();
  }
};

TEST_F(TwoMonitors, ScreensListsEachMonitorWithItsOriginAndExactPixels) {
  auto listed = screens();
  ASSERT_TRUE(listed.has_value()) << listed.error().text();
  ASSERT_EQ(listed->size(), 2u);
  const Rgb colours[] = {left_colour, right_colour};
  for (std::size_t i = 0; i < 2; ++i) {
    const Screen& screen = (*listed)[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(screen.x, static_cast<std::int32_t>(1920 * i));
    EXPECT_EQ(screen.y, 0);
    ASSERT_EQ(screen.image.width, 1920u);
    ASSERT_EQ(screen.image.height, 1080u);
    ASSERT_EQ(screen.image.rgb.size(), 1920u * 1080u * 3u);
    for (const auto& [x, y] : {std::pair{0u, 0u}, std::pair{960u, 540u}, std::pair{1919u, 1079u}}) {
      EXPECT_EQ(pixel(screen.image, x, y), colours[i]) << "at (" << x << ", " << y << ")";
    }
  }
}

TEST_F(TwoMonitors, CaptureJpegPutsEachMonitorInItsPlace) {
  auto jpeg = capture_jpeg();
  ASSERT_TRUE(jpeg.has_value()) << jpeg.error().text();
  testing::expect_two_screens_side_by_side(*jpeg, left_colour, right_colour);
}

TEST_F(PaintedDisplay, WithoutRandrMonitorsTheRootIsOneScreen) {
  // Switching the only output off leaves RandR with no monitor (xrandr then fails to shrink the root
  // and says so, which is beside the point here).
  std::system(
      "xrandr --delmonitor Left >/dev/null 2>&1; xrandr --delmonitor Right >/dev/null 2>&1; "
      "xrandr --output screen --off >/dev/null 2>&1");
  ASSERT_EQ(std::system("test \"$(xrandr --listmonitors | head -n1)\" = 'Monitors: 0'"), 0);

  auto listed = screens();
  ASSERT_TRUE(listed.has_value()) << listed.error().text();
  ASSERT_EQ(listed->size(), 1u);
  const Screen& root = listed->front();
  EXPECT_EQ(root.x, 0);
  EXPECT_EQ(root.y, 0);
  ASSERT_EQ(root.image.width, 3840u);
  ASSERT_EQ(root.image.height, 1080u);
  EXPECT_EQ(pixel(root.image, 1919, 540), left_colour);
  EXPECT_EQ(pixel(root.image, 1920, 540), right_colour);
}

}  // namespace
}  // namespace kelozarne::screenshot
