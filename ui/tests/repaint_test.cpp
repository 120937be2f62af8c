// A frame paints again only what it draws differently from the frame before, and what the window then
// shows is, pixel for pixel, what painting the whole frame afresh gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fonts.hpp"
#include "scene.hpp"

namespace {

using namespace ui;
using ui_test::SceneWindow;
namespace sim = ui::testing;

const Color kAccent = rgb(0x226347);
const Color kLine = rgb(0xdce4db);

// What the scene shows; a case changes it between two frames.
struct Look {
  std::string timer = "00:00:01";
  std::string faded = "12";
  float caret = 10;
  float shift = 0;
  bool extra = false;
};

// A text field's line: a shaped line and a caret quad at `caret`.
class Caret : public CustomElement {
 public:
  explicit Caret(float caret) : caret_(caret) {}
  Style request_layout(Window& window, App&) override { return ui_test::line_box(window); }
  void prepaint(const Bounds&, Window& window, App&) override {
    TextRun runs[] = {{5, Font{"IBM Plex Sans", 400, {}}, black(), {}}};
    line_ = window.text_system().shape_line("field", px(window.text_style().font_size_px(window.rem_size())),
                                            runs);
  }
  void paint(const Bounds& b, Window& window, App&) override {
    window.paint_line(line_, b.origin, window.line_height());
    window.paint_quad({Bounds{{b.left() + caret_, b.top()}, {2, b.size.height}}, kAccent, {}, {}, {}});
  }

 private:
  float caret_;
  ShapedLine line_;
};

AnyElement render(const Look& look) {
  auto list = div().id("list").h(px(60)).overflow_y_scroll().border_1().border_color(kLine).rounded(px(6));
  for (int i = 0; i < 12; ++i)
    list = std::move(list).child(div().px(px(6)).child("row " + std::to_string(i)));
  // The page scrolls, as the window's body does.
  auto page = div()
                  .id("page")
                  .flex_1()
                  .overflow_y_scroll()
                  .flex()
                  .flex_col()
                  .gap(px(8))
                  .p(px(10))
                  // The timer sits in a card of rounded corners and borders, as on the clock.
                  .child(div().id("card").flex().flex_row().pl(px(4)).rounded(px(12)).bg(kAccent).child(
                      div()
                          .flex_1()
                          .p(px(14))
                          .bg(white())
                          .rounded_tr(px(11))
                          .rounded_br(px(11))
                          .border_t(px(1))
                          .border_r(px(1))
                          .border_b(px(1))
                          .border_color(kLine)
                          .child(div().id("timer").text_size(px(30)).child(look.timer))))
                  .child(div()
                             .flex()
                             .flex_row()
                             .gap(px(8))
                             .child(div()
                                        .id("hover-box")
                                        .w(px(80))
                                        .h(px(40))
                                        .rounded(px(8))
                                        .border_1()
                                        .border_color(kAccent)
                                        .bg(rgb(0xf0f0f0))
                                        .hover(style().bg(rgb(0xff8800))))
                             .child(div()
                                        .id("faded")
                                        .w(px(60))
                                        .p(px(6))
                                        .rounded(px(6))
                                        .bg(kAccent)
                                        .text_color(white())
                                        .opacity(0.5f)
                                        .child(look.faded))
                             .child(div().id("field").w(px(120)).child(Caret(look.caret))))
                  .child(std::move(list))
                  .child(div().flex().flex_row().child(
                      div().id("moving").ml(px(look.shift)).w(px(24)).h(px(10)).bg(kAccent)))
                  .child(look.extra ? AnyElement(div().id("extra").h(px(16)).bg(kLine)) : AnyElement())
                  .child(div().id("far-box").h(px(20)).rounded(px(4)).bg(rgb(0x3355aa)));
  return div()
      .size_full()
      .bg(white())
      .font_family("IBM Plex Sans")
      .text_size(px(14))
      .flex()
      .flex_col()
      .child(std::move(page));
}

bool overlaps(const Bounds& a, const Bounds& b) {
  return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}
bool holds(const Bounds& outer, const Bounds& inner) {
  return outer.left() <= inner.left() && outer.top() <= inner.top() && outer.right() >= inner.right() &&
         outer.bottom() >= inner.bottom();
}

::testing::AssertionResult same_pixels(const Image& shown, const Image& whole) {
  if (shown.width != whole.width || shown.height != whole.height)
    return ::testing::AssertionFailure() << "sizes differ";
  int differ = 0, first_x = -1, first_y = -1;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      if (shown.pixels[static_cast<std::size_t>(y * shown.width + x)] !=
          whole.pixels[static_cast<std::size_t>(y * whole.width + x)]) {
        if (differ++ == 0)
          first_x = x, first_y = y;
      }
    }
  }
  if (differ == 0)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differ << " pixels differ from a whole repaint, the first at ("
                                       << first_x << ", " << first_y << ")";
}

// The pixels that differ between two frames of the same size: how many within `within`, and the bounds
// of them all.
struct Difference {
  int within = 0;
  Bounds all;
};
Difference difference(const Image& before, const Image& after, const Bounds& within) {
  Difference d;
  int left = before.width, top = before.height, right = 0, bottom = 0;
  for (int y = 0; y < before.height; ++y) {
    for (int x = 0; x < before.width; ++x) {
      auto i = static_cast<std::size_t>(y * before.width + x);
      if (before.pixels[i] == after.pixels[i])
        continue;
      left = std::min(left, x), top = std::min(top, y), right = std::max(right, x + 1);
      bottom = std::max(bottom, y + 1);
      d.within += within.contains({static_cast<float>(x), static_cast<float>(y)}) ? 1 : 0;
    }
  }
  if (right > left)
    d.all = Bounds::from_corners({static_cast<float>(left), static_cast<float>(top)},
                                 {static_cast<float>(right), static_cast<float>(bottom)});
  return d;
}

struct Change {
  const char* name;
  std::function<void(Look&, SceneWindow&)> apply;
  const char* changed;  // the element that must look different afterwards
  bool whole;           // the whole window is painted again
};

TEST(Repaint, OnlyWhatChangedIsPaintedAndTheWindowMatchesAWholeRepaint) {
  const Change changes[] = {
      {"the timer's digits", [](Look& l, SceneWindow&) { l.timer = "00:00:02"; }, "timer", false},
      {"a hover", [](Look&, SceneWindow& s) { sim::mouse_move(s.window(), s.center("hover-box")); },
       "hover-box", false},
      {"a text in a faded box", [](Look& l, SceneWindow&) { l.faded = "13"; }, "faded", false},
      {"a text field's caret", [](Look& l, SceneWindow&) { l.caret = 30; }, "field", false},
      {"a box that moves", [](Look& l, SceneWindow&) { l.shift = 60; }, "moving", false},
      {"a scrolled list", [](Look&, SceneWindow& s) { sim::scroll(s.window(), s.center("list"), 20); },
       "list", false},
      {"an element more", [](Look& l, SceneWindow&) { l.extra = true; }, "far-box", true},
      {"a new size",
       [](Look&, SceneWindow& s) {
         sim::resize(s.window(), {420, 330});
         (void)s.app().run_until([&] { return s.window().viewport_size().width == 420; },
                                 std::chrono::seconds(10));
       },
       nullptr, true},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    App app;
    ASSERT_TRUE(ui_test::load_plex(app));
    auto look = std::make_shared<Look>();
    SceneWindow scene(app, [look](Window&, Context<ui_test::Scene>&) { return render(*look); }, {400, 300});
    sim::mouse_move(scene.window(), {395, 295});  // the pointer rests over nothing that hovers
    app.run_until_idle();
    const Image before = scene.window().snapshot();
    const Bounds far = scene.bounds("far-box");

    // A change the window hears of draws by itself; a change of the view's state is drawn here.
    const int renders = scene.scene().read(app).renders;
    change.apply(*look, scene);
    app.run_until_idle();
    if (scene.scene().read(app).renders == renders)
      scene.window().draw();
    const Image after = scene.window().snapshot();
    EXPECT_TRUE(same_pixels(after, sim::repaint_whole(scene.window())));

    const Bounds painted = sim::last_painted_area(scene.window());
    const Size size = scene.window().viewport_size();
    if (change.whole) {
      EXPECT_EQ(painted, (Bounds{{0, 0}, size}));
    } else {
      const Difference d = difference(before, after, scene.bounds(change.changed));
      EXPECT_GT(d.within, 10);
      EXPECT_TRUE(holds(painted, d.all));
      EXPECT_FALSE(overlaps(painted, far));
    }
  }
}

// A text that reads otherwise is painted again from where its glyphs change, when it starts with the
// same glyphs as before: a running timer's last digits, not the whole timer. Where that cannot be told
// (a new first character, or right-to-left letters anywhere, whose later letters stand to the left of a
// change) all of it is painted again.
TEST(Repaint, AChangedTextIsPaintedFromWhereItsGlyphsChange) {
  struct Case {
    const char* before;
    const char* after;
    bool in_part;  // only the right part of the text is painted again
  };
  const Case cases[] = {
      {"00:00:01", "00:00:02", true},  {"00:00:59", "00:01:00", true},
      {"00:00:10", "00:00:1", true},   {"00:00:01", "00:00:01 and more", true},
      {"00:00:09", "10:00:09", false}, {"\u05E9\u05DC\u05D5\u05DD 1", "\u05E9\u05DC\u05D5\u05DD 2", false},
      // A right-to-left run in a left-to-right line: its letters after the changed one stand left of it
      // (he and het are alike in width).
      {"Acme \u05E9\u05D4\u05D5", "Acme \u05E9\u05D7\u05D5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
    App app;
    ASSERT_TRUE(ui_test::load_plex(app));
    auto look = std::make_shared<Look>();
    look->timer = c.before;
    SceneWindow scene(app, [look](Window&, Context<ui_test::Scene>&) { return render(*look); }, {400, 300});
    sim::mouse_move(scene.window(), {395, 295});
    app.run_until_idle();
    const Image before = scene.window().snapshot();
    const Bounds timer = scene.bounds("timer");
    look->timer = c.after;
    scene.window().draw();
    const Image after = scene.window().snapshot();
    // Of the page, the accent strip and the card under the text, what the topmost opaque fill that holds
    // the painted part hides is not painted: the card's own for the last digits; the strip's, whose
    // rounded corners lie far off, when the glyphs may reach past the card's padding.
    EXPECT_EQ(sim::last_painted_boxes(scene.window()), c.in_part ? 1 : 2);
    EXPECT_TRUE(same_pixels(after, sim::repaint_whole(scene.window())));
    const Bounds painted = sim::last_painted_area(scene.window());
    EXPECT_TRUE(holds(painted, difference(before, after, timer).all));
    if (c.in_part) {
      EXPECT_GT(painted.left(), timer.left() + 30);
    } else {
      EXPECT_LE(painted.left(), timer.left());
    }
  }
}

TEST(Repaint, AFrameThatDrawsTheSamePaintsNothing) {
  App app;
  ASSERT_TRUE(ui_test::load_plex(app));
  Look look;
  SceneWindow scene(app, [&look](Window&, Context<ui_test::Scene>&) { return render(look); });
  const Image before = scene.window().snapshot();
  scene.window().draw();
  EXPECT_EQ(sim::last_painted_area(scene.window()).size, (Size{0, 0}));
  EXPECT_TRUE(same_pixels(scene.window().snapshot(), before));
}

}  // namespace
