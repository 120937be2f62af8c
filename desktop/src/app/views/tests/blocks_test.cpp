/*
 * Tests the shared blocks and the bundled font. Each test draws a block in a small scene window
 * that copies the root's inherited text style, then measures text and element bounds and compares
 * sampled pixels with the palette. The comparisons use the channel tolerances from `pixels.hpp`.
 * Every test creates its own `ui::App`, so fonts and state never carry over from one test to the
 * next.
 */
#include "app/views/blocks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/views/palette.hpp"
#include "assets/assets.hpp"
#include "pixels.hpp"
#include "scene.hpp"
#include "ui/testing.hpp"

namespace {

using namespace kelozarne::app;
using views_test::blend;
using views_test::count_close;
using views_test::pixel_is;
using views_test::text_bounds;
namespace sim = ui::testing;

// The same two faces the app bundles, Regular then SemiBold.
std::vector<std::span<const std::byte>> plex() {
  return {kelozarne::assets::plex_sans_regular(), kelozarne::assets::plex_sans_semibold()};
}

// A window with the root's inherited text (family, 15 px, INK) on the page colour, holding `block`.
template <class F>
ui_test::SceneWindow block_window(ui::App& app, F block) {
  // `EXPECT` rather than `ASSERT`, because gtest allows `ASSERT` only in functions that return
  // void. The fonts must be added before the window lays out any text.
  EXPECT_TRUE(app.text_system().add_fonts(plex()).has_value());
  // The window is 400 by 200 px, and the root's 20 px padding puts the block at (20, 20).
  return ui_test::SceneWindow(app,
                              [block](ui::Window&, ui::Context<ui_test::Scene>&) {
                                // The root's style is copied from `TrackerApp::render`, so the
                                // blocks inherit the same family, size and ink they get in the
                                // app.
                                return ui::div()
                                    .size_full()
                                    .bg(PAGE)
                                    .font_family("IBM Plex Sans")
                                    .text_size(ui::px(15))
                                    .text_color(INK)
                                    .p(ui::px(20))
                                    .child(block());
                              },
                              {400, 200});
}

// The root's one family serves both weights the views use.
TEST(Fonts, TheBundledFamilyServesRegularAndSemibold) {
  ui::App app;
  ASSERT_TRUE(app.text_system().add_fonts(plex()).has_value());
  auto width = [&](int weight) {
    // 7 is the byte length of "Sign in", so one run covers the whole line.
    ui::TextRun run{7, ui::Font{"IBM Plex Sans", weight, {}}, INK, std::nullopt};
    return app.text_system().shape_line("Sign in", ui::px(15), std::span(&run, 1)).width();
  };
  // A wider line at weight 600 shows that the family answers that weight with a face of its own.
  EXPECT_GT(width(600), width(400));
}

// The colours one variant should show at rest and under the pointer.
struct ButtonCase {
  const char* name;
  bool destructive;
  bool disabled;
  ui::Color fill, border, text, hover;
};

TEST(Button, LooksAndHoverByVariantAndClicksEvenWhenDisabled) {
  // The destructive colours are written out here because the palette does not name them.
  const ui::Color pale = opaque(0xFFF5F1), pale_border = opaque(0xE9C7BD), red = opaque(0x9A3C32),
                  pale_hover = opaque(0xFDE9E2);
  // A disabled case expects the enabled colour blended 55 % over PAGE, and its hover colour equals
  // its fill.
  const std::vector<ButtonCase> cases = {
      {"primary", false, false, ACCENT, ACCENT, SURFACE, ACCENT_DARK},
      {"destructive", true, false, pale, pale_border, red, pale_hover},
      // Disabled: the whole button, label on fill, at 55 % opacity over the page; hovering changes nothing.
      {"primary disabled", false, true, blend(ACCENT, PAGE, 0.55f), blend(ACCENT, PAGE, 0.55f),
       blend(SURFACE, PAGE, 0.55f), blend(ACCENT, PAGE, 0.55f)},
      {"destructive disabled", true, true, blend(pale, PAGE, 0.55f), blend(pale_border, PAGE, 0.55f),
       blend(red, PAGE, 0.55f), blend(pale, PAGE, 0.55f)},
  };
  // Each case gets a new `App` and window, so a hover or click from one case cannot affect the
  // next.
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(c.name);
    ui::App app;
    int clicks = 0;
    auto scene = block_window(app, [&] {
      return button("b", "Clock out", c.destructive, c.disabled)
          .on_click([&](const ui::ClickEvent&, ui::Window&, ui::App&) { ++clicks; });
    });
    ui::Window& w = scene.window();
    ui::Bounds b = scene.bounds("b");
    ui::Bounds label = text_bounds(w, "Clock out");
    // 1 px border and 11 px padding above and below the label, which is centred along the row.
    EXPECT_FLOAT_EQ(label.top() - b.top(), 12);
    EXPECT_FLOAT_EQ(b.bottom() - label.bottom(), 12);
    EXPECT_NEAR(label.center().x, b.center().x, 1);
    // The label stands at least 17 px in from the button's left edge.
    EXPECT_GE(label.left() - b.left(), 17);

    ui::Image still = w.snapshot();
    // Ten pixels in lies past both the border and the rounded corner, on the fill.
    EXPECT_TRUE(pixel_is(still, b.left() + 10, b.center().y, c.fill));
    EXPECT_TRUE(pixel_is(still, b.left(), b.center().y, c.border));
    // More than 10 pixels near the label colour shows the label was drawn in it, while allowing
    // for antialiased edges.
    EXPECT_GT(count_close(still, label, c.text), 10);
    // Corner radius 7: the very corner shows the page.
    EXPECT_TRUE(pixel_is(still, b.left(), b.top(), PAGE));

    // Four px inside the left edge is enough to hover the button.
    sim::mouse_move(w, {b.left() + 4, b.center().y});
    // A hover only changes the picture after a new draw, so the snapshot is taken after `draw`.
    w.draw();
    ui::Image hovered = w.snapshot();
    EXPECT_TRUE(pixel_is(hovered, b.left() + 10, b.center().y, c.hover));
    EXPECT_TRUE(pixel_is(hovered, b.left(), b.center().y, c.border));
    EXPECT_GT(count_close(hovered, label, c.text), 10);
    EXPECT_EQ(w.cursor(), c.disabled ? ui::Cursor::Arrow : ui::Cursor::PointingHand);

    // The click counts even for disabled cases, so a handler attached to a disabled button still
    // runs.
    sim::click(w, b.center());
    EXPECT_EQ(clicks, 1);
  }
}

TEST(Link, UnderlinedInItsOwnColourOnlyUnderThePointer) {
  ui::App app;
  int clicks = 0;
  auto scene = block_window(app, [&] {
    return ui::div()
        .flex()
        .flex_row()
        .text_size(ui::px(13))
        .child(kelozarne::app::link("forgot", "Forgot password?")
                   .on_click([&](const ui::ClickEvent&, ui::Window&, ui::App&) { ++clicks; }));
  });
  ui::Window& w = scene.window();
  ui::Bounds label = text_bounds(w, "Forgot password?");
  // The longest run of accent pixels on one row: an underline spans nearly the whole label.
  auto longest_accent_row = [&](const ui::Image& image) {
    int best = 0;
    for (int y = static_cast<int>(label.top()); y < static_cast<int>(label.bottom()); ++y) {
      ui::Bounds row{{label.left(), static_cast<float>(y)}, {label.size.width, 1}};
      best = std::max(best, count_close(image, row, ACCENT, 24));
    }
    return best;
  };
  // At rest the label's own glyphs are in the accent colour.
  EXPECT_GT(count_close(w.snapshot(), label, ACCENT), 20);
  // With no pointer, no row is more than 60 % accent, so there is no underline.
  EXPECT_LT(longest_accent_row(w.snapshot()), label.size.width * 0.6);

  sim::mouse_move(w, label.center());
  w.draw();
  EXPECT_EQ(w.cursor(), ui::Cursor::PointingHand);
  EXPECT_GT(longest_accent_row(w.snapshot()), label.size.width * 0.9);

  // (390, 190) lies inside the 400 by 200 window but away from the link, which takes the hover off
  // again.
  sim::mouse_move(w, {390, 190});
  w.draw();
  EXPECT_LT(longest_accent_row(w.snapshot()), label.size.width * 0.6);
  sim::click(w, label.center());
  EXPECT_EQ(clicks, 1);
}

TEST(Eyebrow, KeepsTheCaseItIsGivenInSmallAccentText) {
  ui::App app;
  auto scene = block_window(app, [] { return ui::div().flex().flex_row().child(eyebrow("Were You Away?")); });
  ui::Bounds label = text_bounds(scene.window(), "Were You Away?");
  ASSERT_GT(label.size.width, 0);
  // 10 px text: its line is a sixth of the 60 px a 15 px label of the same height would need.
  EXPECT_NEAR(label.size.height, 10 * 1.618f, 0.5f);
  // At least a few accent pixels, since 10 px glyphs are thin.
  EXPECT_GT(count_close(scene.window().snapshot(), label, ACCENT, 24), 5);
}

TEST(Panel, WhiteRoundedBoxWithHairlineAndInnerPadding) {
  ui::App app;
  auto scene =
      block_window(app, [] { return panel().id("panel").child(ui::div().id("inner").h(ui::px(30))); });
  ui::Bounds p = scene.bounds("panel");
  ui::Bounds inner = scene.bounds(ui::ElementId("inner"));
  // 25 px on every side, made of the hairline and the inner padding.
  EXPECT_FLOAT_EQ(inner.left() - p.left(), 25);
  EXPECT_FLOAT_EQ(inner.top() - p.top(), 25);
  EXPECT_FLOAT_EQ(p.right() - inner.right(), 25);
  EXPECT_FLOAT_EQ(p.bottom() - inner.bottom(), 25);
  ui::Image image = scene.window().snapshot();
  // Thirty px in lies on the panel's white, inside its border.
  EXPECT_TRUE(pixel_is(image, p.left() + 30, p.center().y, SURFACE));
  EXPECT_TRUE(pixel_is(image, p.left(), p.center().y, LINE));
  EXPECT_TRUE(pixel_is(image, p.center().x, p.bottom() - 1, LINE));
  EXPECT_TRUE(pixel_is(image, p.left() + 1, p.top() + 1, PAGE));  // radius 12
}

}  // namespace
