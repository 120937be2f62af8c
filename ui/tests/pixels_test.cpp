#include <gtest/gtest.h>

#include <cmath>

#include "fonts.hpp"
#include "scene.hpp"

namespace {

using namespace ui;

struct Rgb {
  int r, g, b;
};
Rgb rgb_of(Color c) {
  return {static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
          static_cast<int>(std::lround(c.b * 255))};
}
::testing::AssertionResult near(Color actual, Rgb want) {
  Rgb a = rgb_of(actual);
  if (std::abs(a.r - want.r) <= 2 && std::abs(a.g - want.g) <= 2 && std::abs(a.b - want.b) <= 2) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "got (" << a.r << ", " << a.g << ", " << a.b << "), want ("
                                       << want.r << ", " << want.g << ", " << want.b << ")";
}

TEST(Pixels, ABorderedRoundedHalfTransparentBoxWithText) {
  App app;
  ASSERT_TRUE(ui_test::load_plex(app));
  ui_test::SceneWindow scene(
      app,
      [](Window&, Context<ui_test::Scene>&) {
        return div()
            .size_full()
            .bg(white())
            .font_family("IBM Plex Sans")
            .child(div()
                       .id("box")
                       .ml(px(20))
                       .mt(px(20))
                       .w(px(160))
                       .h(px(80))
                       .bg(rgb(0x226347))
                       .border(px(4))
                       .border_color(rgb(0xff0000))
                       .rounded(px(16))
                       .opacity(0.5f)
                       .p(px(12))
                       .text_color(white())
                       .text_size(px(40))
                       .line_height(px(48))
                       .child("Hi"))
            .child(div().id("clip").ml(px(20)).w(px(40)).h(px(10)).overflow_hidden().child(
                div().w(px(100)).h(px(10)).bg(rgb(0x0000ff))));
      },
      {200, 140});
  Image frame = scene.window().snapshot();
  ASSERT_EQ(frame.width, 200);
  ASSERT_EQ(frame.height, 140);

  EXPECT_TRUE(near(frame.pixel(5, 5), {255, 255, 255}));     // outside
  EXPECT_TRUE(near(frame.pixel(21, 21), {255, 255, 255}));   // cut away by the rounded corner
  EXPECT_TRUE(near(frame.pixel(21, 60), {255, 128, 128}));   // left border, half transparent
  EXPECT_TRUE(near(frame.pixel(100, 98), {255, 128, 128}));  // bottom border
  EXPECT_TRUE(near(frame.pixel(160, 85), {145, 177, 163}));  // fill: #226347 at 0.5 over white

  // The text is drawn at the box's opacity over its fill: lighter than the fill, never pure white.
  Bounds text;
  scene.window().for_each_text([&](const std::string& t, const Bounds& b) {
    if (t == "Hi")
      text = b;
  });
  int light = 0;
  for (int y = static_cast<int>(text.top()); y < static_cast<int>(text.bottom()); ++y) {
    for (int x = static_cast<int>(text.left()); x < static_cast<int>(text.right()); ++x) {
      Rgb p = rgb_of(frame.pixel(x, y));
      if (p.r > 190)
        ++light;
      EXPECT_LT(p.r + p.g + p.b, 3 * 250) << x << "," << y;
    }
  }
  EXPECT_GT(light, 20);

  // A child wider than its clipping parent is cut at the parent's edge.
  Bounds clip = scene.bounds("clip");
  int y = static_cast<int>(clip.top()) + 5;
  EXPECT_TRUE(near(frame.pixel(static_cast<int>(clip.left()) + 20, y), {0, 0, 255}));
  EXPECT_TRUE(near(frame.pixel(static_cast<int>(clip.right()) + 5, y), {255, 255, 255}));
}

}  // namespace
