/*
 * Checks the bundled tray icon and the pixel check that guards it. decode_png must turn the
 * bundled PNG into 44 by 44 RGBA pixels whose shape is drawn in alpha. Each broken input must fail
 * with an error that begins with the step that failed, and valid_icon must match the byte count
 * against width times height times four.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "assets/assets.hpp"
#include "tray/native.hpp"
#include "ui/app.hpp"

namespace kelozarne::tray::native {
namespace {

// Copies the span into a vector so the test can edit or cut the bytes.
std::vector<std::byte> bytes_of(std::span<const std::byte> s) {
  return {s.begin(), s.end()};
}

TEST(TrayIcon, BundledPngDecodesInto44By44RgbaPixels) {
  ui::App app;
  auto pixels = decode_png(assets::tray_icon_png());
  ASSERT_TRUE(pixels) << pixels.error();
  EXPECT_EQ(pixels->width, 44);
  EXPECT_EQ(pixels->height, 44);
  EXPECT_EQ(pixels->rgba.size(), 44u * 44u * 4u);
  EXPECT_TRUE(valid_icon(*pixels));
  // A template image: the shape is in the alpha channel, so some pixels are see-through and some not.
  bool clear = false, opaque = false;
  // Starts at index 3 and steps by 4, so only each pixel's alpha byte is read.
  for (std::size_t i = 3; i < pixels->rgba.size(); i += 4) {
    clear = clear || pixels->rgba[i] == 0;
    opaque = opaque || pixels->rgba[i] == 255;
  }
  EXPECT_TRUE(clear && opaque);
}

TEST(TrayIcon, EachBrokenImageNamesTheStepThatFailed) {
  ui::App app;
  auto png = bytes_of(assets::tray_icon_png());
  auto garbage = png;
  garbage[1] = std::byte{'X'};  // "\x89PNG" no longer
  // The image information is whole; the image data chunk stops after 100 of its bytes.
  auto truncated = std::vector<std::byte>(png.begin(), png.begin() + 238);
  struct Case {
    const char* name;
    std::vector<std::byte> bytes;
    std::string starts_with;
  } cases[] = {
      {"not a PNG", garbage, "bundled tray icon is a PNG: "},
      {"empty", {}, "bundled tray icon is a PNG: "},
      {"image data cut short", truncated, "decode tray icon: "},
  };
  for (const auto& c : cases) {
    auto pixels = decode_png(c.bytes);
    ASSERT_FALSE(pixels) << c.name;
    // rfind with position 0 can only match at the start, so comparing to 0 means the error begins
    // with the prefix.
    EXPECT_EQ(pixels.error().rfind(c.starts_with, 0), 0u) << c.name << ": " << pixels.error();
  }
}

// 44 by 44 by 4 is 7744 bytes. 7743 is one byte short and 7748 is one pixel over. 44 by 43 needs
// 7568, so 7744 is too many. A 0 by 0 image with no bytes is also refused.
TEST(TrayIcon, PixelsMustFillTheirSizeExactly) {
  struct Case {
    int width, height;
    std::size_t bytes;
    bool valid;
  } cases[] = {{44, 44, 7744, true},
               {44, 44, 7743, false},
               {44, 44, 7748, false},
               {44, 43, 7744, false},
               {0, 0, 0, false}};
  for (const auto& c : cases) {
    Pixels p{c.width, c.height, std::vector<std::uint8_t>(c.bytes)};
    EXPECT_EQ(valid_icon(p), c.valid) << c.width << "x" << c.height << " with " << c.bytes;
  }
}

}  // namespace
}  // namespace kelozarne::tray::native
