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

  // The box fades as one group: where the white text covers the fill, the page shows through the text
  // alone, so its inside is pure white over this white page; a text faded again over the faded fill
  // would never be.
  Bounds text;
  scene.window().for_each_text([&](const std::string& t, const Bounds& b) {
    if (t == "Hi")
      text = b;
  });
  int white_inside = 0;
  for (int y = static_cast<int>(text.top()); y < static_cast<int>(text.bottom()); ++y) {
    for (int x = static_cast<int>(text.left()); x < static_cast<int>(text.right()); ++x) {
      white_inside += near(frame.pixel(x, y), {255, 255, 255}) ? 1 : 0;
    }
  }
  EXPECT_GT(white_inside, 20);

  // A child wider than its clipping parent is cut at the parent's edge.
  Bounds clip = scene.bounds("clip");
  int y = static_cast<int>(clip.top()) + 5;
  EXPECT_TRUE(near(frame.pixel(static_cast<int>(clip.left()) + 20, y), {0, 0, 255}));
  EXPECT_TRUE(near(frame.pixel(static_cast<int>(clip.right()) + 5, y), {255, 255, 255}));
}

// Paints what a text field's line element paints: a highlight quad, a line with an underlined run
// in its own colour, a caret quad over it.
class LinePainter : public CustomElement {
 public:
  Style request_layout(Window& window, App&) override { return ui_test::line_box(window); }
  void prepaint(const Bounds&, Window& window, App&) override {
    Font font{"IBM Plex Sans", 400, {}};
    TextRun runs[] = {{3, font, black(), {}}, {3, font, rgb(0xff0000), Underline{1, {}, false}}};
    line_ = window.text_system().shape_line("abcdef", px(window.text_style().font_size_px(window.rem_size())),
                                            runs);
  }
  void paint(const Bounds& b, Window& window, App&) override {
    window.paint_quad(
        {Bounds{{b.left(), b.top()}, {line_.x_for_index(3), b.size.height}}, rgba(0x3311ff30), {}, {}, {}});
    window.paint_line(line_, b.origin, window.line_height());
    window.paint_quad(
        {Bounds{{b.left() + line_.width(), b.top()}, {2, b.size.height}}, rgb(0x226347), {}, {}, {}});
    red_from = b.left() + line_.x_for_index(3);
    end = b.left() + line_.width();
  }
  ShapedLine line_;
  inline static float red_from = 0, end = 0;
};

TEST(Pixels, ACustomElementPaintsQuadsAndAStyledLine) {
  App app;
  ASSERT_TRUE(ui_test::load_plex(app));
  ui_test::SceneWindow scene(
      app,
      [](Window&, Context<ui_test::Scene>&) {
        return div().size_full().bg(white()).p(px(10)).text_size(px(30)).line_height(px(40)).child(
            div().id("line").child(LinePainter()));
      },
      {200, 60});
  Image frame = scene.window().snapshot();
  Bounds line = scene.bounds("line");
  int top = static_cast<int>(line.top()), bottom = static_cast<int>(line.bottom());
  EXPECT_TRUE(near(frame.pixel(11, top + 1), {217, 210, 255}));  // highlight: #3311FF at 0x30 over white
  int caret = static_cast<int>(LinePainter::end) + 1;
  EXPECT_TRUE(near(frame.pixel(caret, top + 20), {0x22, 0x63, 0x47}));
  // Reddish pixels only in the second run, and a red underline below its glyphs.
  int reds_before = 0, reds_after = 0, underline = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = static_cast<int>(line.left()); x < caret - 1; ++x) {
      Rgb p = rgb_of(frame.pixel(x, y));
      bool red = p.r > 200 && p.g < 120 && p.b < 120;
      (x < static_cast<int>(LinePainter::red_from) ? reds_before : reds_after) += red ? 1 : 0;
    }
  }
  for (int y = top + 20; y < bottom; ++y) {
    int run = 0;
    for (int x = static_cast<int>(LinePainter::red_from) + 1; x < caret - 2; ++x) {
      Rgb p = rgb_of(frame.pixel(x, y));
      run += (p.r > 200 && p.g < 60) ? 1 : 0;
    }
    underline = std::max(underline, run);
  }
  EXPECT_EQ(reds_before, 0);
  EXPECT_GT(reds_after, 20);
  EXPECT_GE(underline, static_cast<int>(LinePainter::end - LinePainter::red_from) - 4);
}

}  // namespace
