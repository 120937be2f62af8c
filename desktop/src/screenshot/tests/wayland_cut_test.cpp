// Cutting the portal's one picture of the desktop into the outputs.
#include <gtest/gtest.h>

#include <algorithm>

#include "jpeg_decode.hpp"
#include "screenshot/wayland.hpp"

namespace kelozarne::screenshot::wayland {
namespace {

using testing::pixel;
using testing::Rgb;

// The entries are indexed by output position: picture paints output i in colours[i] and the tests
// expect screen i in that colour, so a case holds at most three outputs.
constexpr Rgb colours[] = {testing::left_colour, testing::right_colour, {0x3c, 0xb0, 0x44}};

// A picture of the outputs' bounding box at `scale` pixels per logical unit, each output painted in
// its colour and everything else black.
Image picture(const std::vector<Output>& outputs, std::int32_t scale) {
  // The bounds start from the first output, not from zero, so a desktop lying away from the origin
  // gets a tight box; outputs must not be empty.
  std::int32_t left = outputs[0].x, top = outputs[0].y, right = left, bottom = top;
  for (const Output& o : outputs) {
    left = std::min(left, o.x);
    top = std::min(top, o.y);
    right = std::max(right, o.x + o.width);
    bottom = std::max(bottom, o.y + o.height);
  }
  // Pixel size is the logical extent times scale: two 640 × 360 outputs at scale 2 give 2,560 ×
  // 720, and the left-of-origin case gives 1,824 × 768.
  Image image = Image::black(static_cast<std::uint32_t>((right - left) * scale),
                             static_cast<std::uint32_t>((bottom - top) * scale));
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const Output& o = outputs[i];
    // Subtracting top and left turns logical coordinates into picture pixels, so the output at x
    // −1024 starts at column 0.
    for (std::int32_t y = (o.y - top) * scale; y < (o.y - top + o.height) * scale; ++y) {
      for (std::int32_t x = (o.x - left) * scale; x < (o.x - left + o.width) * scale; ++x) {
        for (int c = 0; c < 3; ++c) {
          image.rgb[static_cast<std::size_t>(y) * image.stride() + static_cast<std::size_t>(x) * 3 + c] =
              static_cast<std::uint8_t>(colours[i][c]);
        }
      }
    }
  }
  return image;
}

TEST(WaylandCut, EachOutputBecomesOneScreenOfItsOwnPixels) {
  struct Case {
    const char* name;
    std::vector<Output> outputs;
    std::int32_t scale;
  };
  const Case cases[] = {
      {"side by side", {{0, 0, 1280, 720}, {1280, 0, 1280, 720}}, 1},
      {"drawn at scale 2", {{0, 0, 640, 360}, {640, 0, 640, 360}}, 2},
      {"left of the origin", {{0, 0, 800, 600}, {-1024, 0, 1024, 768}}, 1},
      {"offset and of different sizes", {{0, 0, 1920, 1080}, {1920, 360, 1280, 720}, {0, 1080, 640, 480}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // cut gets the same outputs the picture was painted from, so each screen must keep that
    // output's origin, its scaled size and its colour.
    const auto screens = cut(picture(c.outputs, c.scale), c.outputs);
    ASSERT_EQ(screens.size(), c.outputs.size());
    for (std::size_t i = 0; i < screens.size(); ++i) {
      SCOPED_TRACE(i);
      const Screen& screen = screens[i];
      EXPECT_EQ(screen.x, c.outputs[i].x);
      EXPECT_EQ(screen.y, c.outputs[i].y);
      ASSERT_EQ(screen.image.width, static_cast<std::uint32_t>(c.outputs[i].width * c.scale));
      ASSERT_EQ(screen.image.height, static_cast<std::uint32_t>(c.outputs[i].height * c.scale));
      ASSERT_EQ(screen.image.rgb.size(), screen.image.stride() * screen.image.height);
      // Checking the four corners catches an off-by-one crop or a shifted origin, because any
      // pixel just beyond a corner is black or belongs to another output.
      const std::uint32_t w = screen.image.width - 1, h = screen.image.height - 1;
      for (const auto& [x, y] : {std::pair{0u, 0u}, std::pair{w, 0u}, std::pair{0u, h}, std::pair{w, h}}) {
        EXPECT_EQ(pixel(screen.image, x, y), colours[i]) << "at (" << x << ", " << y << ")";
      }
    }
  }
}

// With an empty output list, cut is expected to return the whole picture as one screen at 0,0,
// byte for byte.
TEST(WaylandCut, WithoutOutputsThePictureIsOneScreen) {
  const Image desktop = picture({{0, 0, 300, 200}}, 1);
  const auto screens = cut(desktop, {});
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0].x, 0);
  EXPECT_EQ(screens[0].y, 0);
  EXPECT_TRUE(std::equal(screens[0].image.rgb.begin(), screens[0].image.rgb.end(), desktop.rgb.begin(),
                         desktop.rgb.end()));
}

// The second output is 0 pixels wide, so only the 300-wide first output yields a screen.
TEST(WaylandCut, AnOutputWithoutAreaIsLeftOut) {
  const std::vector<Output> outputs{{0, 0, 300, 200}, {300, 0, 0, 200}};
  const auto screens = cut(picture(outputs, 1), outputs);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0].image.width, 300u);
}

}  // namespace
}  // namespace kelozarne::screenshot::wayland
