/*
 * Builds element trees in a test window and compares each element's laid-out bounds with exact
 * pixel boxes. Most cases come from one table. Other tests cover a builder reassigned after a
 * move, a redraw after a state change set against a freshly drawn window, and wheel scrolling of
 * the page body.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "scene.hpp"

namespace {

using namespace ui;
using ui_test::box;
namespace sim = ui::testing;

// One table row. Only the ids listed in expected are checked, and any other element in the tree
// goes unchecked.
struct LayoutCase {
  const char* name;
  Size window;
  std::function<Div()> tree;
  std::vector<std::pair<ElementId, Bounds>> expected;
};

// Formats a box as text, so that one EXPECT_EQ compares all four numbers and prints both boxes
// when it fails.
std::string show(const Bounds& b) {
  return fmt::format("({}, {}, {} x {})", b.origin.x, b.origin.y, b.size.width, b.size.height);
}

// The page frame: a fixed header row with space-between and a scrolling body holding a centred
// content column.
Div page() {
  // The body's flex_1 takes whatever is left below the 56 px header. Its scroll lets the 1040 px
  // column overflow it.
  return div()
      .id("root")
      .flex()
      .flex_col()
      .size_full()
      .child(div()
                 .id("header")
                 .flex()
                 .flex_row()
                 .items_center()
                 .justify_between()
                 .h(px(56))
                 .px(px(20))
                 .border_b(px(1))
                 .child(div().id("wordmark").w(px(100)).h(px(30)))
                 .child(div().id("user").w(px(120)).h(px(20))))
      .child(div().id("body").flex_1().overflow_y_scroll().child(
          div().id("column").p(px(20)).max_w(px(480)).mx_auto().child(div().id("tall").h(px(1000)))));
}

// In the narrow window the header's content is 55 high above its 1 px bottom border. The wordmark
// centres at (55 - 30) / 2 = 12.5, which lands on 13, and the user sits at 440 - 20 - 120 = 300.
// The body gets 620 - 56 = 564. The column is under its 480 cap, so it is 440 wide and 20 + 1000 +
// 20 = 1040 tall. In the wide window the capped column centres at (800 - 480) / 2 = 160.
const LayoutCase kCases[] = {
    {"page frame in a narrow window",
     {440, 620},
     page,
     {{"root", box(0, 0, 440, 620)},
      {"header", box(0, 0, 440, 56)},
      {"wordmark", box(20, 13, 100, 30)},
      {"user", box(300, 18, 120, 20)},
      {"body", box(0, 56, 440, 564)},
      {"column", box(0, 56, 440, 1040)},
      {"tall", box(20, 76, 400, 1000)}}},
    {"page frame in a wide window: the column stays 480 wide and centred",
     {800, 620},
     page,
     {{"header", box(0, 0, 800, 56)},
      {"user", box(660, 18, 120, 20)},
      {"body", box(0, 56, 800, 564)},
      {"column", box(160, 56, 480, 1040)}}},
    {"stripe with a card: grow/shrink/basis 0 %, per-side borders, column gap",
     {440, 300},
     [] {
       // flex_1 gives the card 400 - 4 = 396. Its children start at 4 + 24 = 28 and span 396 - 48
       // - 1 = 347, which loses the right border only. Its height is 1 + 24 + 10 + 6 + 20 + 24 + 1
       // = 86.
       return div().id("root").w(px(400)).child(
           div().id("stripe").flex().flex_row().pl(px(4)).rounded(px(12)).child(
               div()
                   .id("card")
                   .flex_1()
                   .flex()
                   .flex_col()
                   .gap(px(6))
                   .p(px(24))
                   .border_t(px(1))
                   .border_r(px(1))
                   .border_b(px(1))
                   .rounded_tr(px(11))
                   .rounded_br(px(11))
                   .child(div().id("a").h(px(10)))
                   .child(div().id("b").h(px(20)))));
     },
     {{"stripe", box(0, 0, 400, 86)},
      {"card", box(4, 0, 396, 86)},
      {"a", box(28, 25, 347, 10)},
      {"b", box(28, 41, 347, 20)}}},
    {"two buttons sharing a row equally, rows apart by the column gap",
     {440, 300},
     [] {
       // The two flex_1 buttons split 300 - 10 into 145 each, and the second starts at 155. With
       // gaps of 16, the row starts at 26, the third child at 82, and the root is 112 tall.
       return div()
           .id("root")
           .w(px(300))
           .flex()
           .flex_col()
           .gap(px(16))
           .child(div().id("first").h(px(10)))
           .child(div()
                      .id("row")
                      .flex()
                      .flex_row()
                      .gap(px(10))
                      .child(div().id("keep").flex_1().h(px(40)))
                      .child(div().id("remove").flex_1().h(px(40))))
           .child(div().id("third").h(px(30)));
     },
     {{"root", box(0, 0, 300, 112)},
      {"first", box(0, 0, 300, 10)},
      {"row", box(0, 26, 300, 40)},
      {"keep", box(0, 26, 145, 40)},
      {"remove", box(155, 26, 145, 40)},
      {"third", box(0, 82, 300, 30)}}},
    {"justify and align centre, a percentage width",
     {440, 300},
     [] {
       // The half box is 0.5 x 200 = 100 wide. It is centred at (200 - 100) / 2 = 50 and (100 -
       // 20) / 2 = 40.
       return div().id("root").w(px(200)).h(px(100)).flex().flex_row().justify_center().items_center().child(
           div().id("half").w(relative(0.5f)).h(px(20)));
     },
     {{"half", box(50, 40, 100, 20)}}},
    {"shrinking in proportion to the basis; shrink 0 keeps its size",
     {440, 300},
     [] {
       // Each row holds 160 in 100, an overflow of 60. The even pair shrink 30 each, down to 50.
       // In the fixed row f1 keeps 80, and f2 alone absorbs the 60, leaving 20.
       return div()
           .id("root")
           .flex()
           .flex_col()
           .child(div()
                      .id("even")
                      .flex()
                      .w(px(100))
                      .child(div().id("e1").w(px(80)).h(px(5)))
                      .child(div().id("e2").w(px(80)).h(px(5))))
           .child(div()
                      .id("fixed")
                      .flex()
                      .w(px(100))
                      .child(div().id("f1").w(px(80)).h(px(5)).flex_shrink(0))
                      .child(div().id("f2").w(px(80)).h(px(5)).flex_shrink(1)));
     },
     {{"e1", box(0, 0, 50, 5)},
      {"e2", box(50, 0, 50, 5)},
      {"f1", box(0, 5, 80, 5)},
      {"f2", box(80, 5, 20, 5)}}},
    {"block stacking with pixel margins, an auto-margin box centred, start and stretch alignment",
     {440, 300},
     [] {
       // Without flex the children stack as blocks. m is 300 - 7 = 293 wide, centred starts at y
       // 15 and x (300 - 100) / 2 = 100, and the row starts at 25. items_start keeps each row
       // child at its own height rather than 50.
       return div()
           .id("root")
           .w(px(300))
           .child(std::optional<Div>())  // an absent optional part adds no box and no gap
           .child(div().id("m").mt(px(5)).ml(px(7)).h(px(10)))
           .child(div().id("centred").w(px(100)).mx_auto().h(px(10)))
           .child(div()
                      .id("row")
                      .flex()
                      .items_start()
                      .h(px(50))
                      .child(div().id("short").w(px(10)).h(px(20)))
                      .child(div().id("stretch-row").flex().h(px(30)).w(px(10))));
     },
     {{"m", box(7, 5, 293, 10)},
      {"centred", box(100, 15, 100, 10)},
      {"row", box(0, 25, 300, 50)},
      {"short", box(0, 25, 10, 20)},
      {"stretch-row", box(10, 25, 10, 30)}}},
};

// Each case gets a fresh App and window, so nothing carries over between cases. The trace names
// the case, and the streamed id names the element.
TEST(Layout, BoxesLandOnExactPixels) {
  for (const LayoutCase& c : kCases) {
    SCOPED_TRACE(c.name);
    App app;
    ui_test::SceneWindow scene(
        app, [&](Window&, Context<ui_test::Scene>&) { return c.tree(); }, c.window);
    for (const auto& [id, expected] : c.expected) {
      EXPECT_EQ(show(scene.bounds(id)), show(expected)) << id.to_string();
    }
  }
}

// Each chained call returns into d, the very builder it was moved from. The width, height and
// child set earlier must all survive this.
TEST(Layout, ABoxReassignedToItselfKeepsWhatItWasGiven) {
  App app;
  ui_test::SceneWindow scene(app, [](Window&, Context<ui_test::Scene>&) {
    auto d = div().id("kept").w(px(30));
    d = std::move(d).h(px(12));
    d = std::move(d).child(div().id("inner").h(px(4)));
    return div().child(std::move(d));
  });
  EXPECT_EQ(show(scene.bounds("kept")), show(box(0, 0, 30, 12)));
  EXPECT_EQ(show(scene.bounds("inner")), show(box(0, 0, 30, 4)));
}

// A frame may keep the sizes of the frame before when its boxes and texts measure alike (a running
// timer's next second); whatever changes, the boxes land where a window drawing it afresh puts them.
struct Sheet {
  std::string timer = "00:00:01";
  std::string note = "short";
  float pad = 4;
  float timer_size = 20;
};

// The timer's text and size and the margin move beside along the row. The note wraps inside its
// fixed 90 width, so a longer note pushes below further down.
Div sheet(const Sheet& s) {
  return div()
      .size_full()
      .flex()
      .flex_col()
      .child(div()
                 .flex()
                 .flex_row()
                 .child(div().id("timer").text_size(px(s.timer_size)).child(s.timer))
                 .child(div().id("beside").ml(px(s.pad)).w(px(30)).h(px(10))))
      .child(div().id("note").w(px(90)).child(s.note))
      .child(div().id("below").h(px(10)));
}

// Both windows read one shared Sheet. The scene window drew it before the change and redraws it
// after, while fresh lays it out only after. The two agree only if the redraw reuses no stale
// size.
TEST(Layout, AFrameLandsWhereAFreshWindowPutsItsBoxes) {
  struct Change {
    const char* name;
    std::function<void(Sheet&)> apply;
  };
  const Change changes[] = {
      {"the next second", [](Sheet& s) { s.timer = "00:00:02"; }},
      {"a wider text", [](Sheet& s) { s.timer = "100:00:02"; }},
      {"a text that wraps", [](Sheet& s) { s.note = "a note long enough to wrap in its box"; }},
      {"a larger text", [](Sheet& s) { s.timer_size = 26; }},
      {"a margin", [](Sheet& s) { s.pad = 12; }},
  };
  const char* ids[] = {"timer", "beside", "note", "below"};
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    auto shown = std::make_shared<Sheet>();
    App app;
    ui_test::SceneWindow scene(app, [shown](Window&, Context<ui_test::Scene>&) { return sheet(*shown); });
    change.apply(*shown);
    scene.window().draw();

    ui_test::SceneWindow fresh(app, [shown](Window&, Context<ui_test::Scene>&) { return sheet(*shown); });
    for (const char* id : ids)
      EXPECT_EQ(show(scene.bounds(id)), show(fresh.bounds(id))) << id;
  }
}

// The first wheel step lifts the column from 56 to -44. The second asks for far past the end and
// stops at the limit, while the header, which sits outside the body, stays put.
TEST(Layout, WheelScrollsTheBodyWithinItsContent) {
  App app;
  ui_test::SceneWindow scene(app, [](Window&, Context<ui_test::Scene>&) { return page(); }, {440, 620});
  sim::scroll(scene.window(), scene.center("body"), 100);
  scene.window().draw();
  EXPECT_EQ(show(scene.bounds("column")), show(box(0, -44, 440, 1040)));
  // The offset stops where the column's end meets the body's end: 1040 - 564.
  sim::scroll(scene.window(), scene.center("body"), 5000);
  scene.window().draw();
  EXPECT_EQ(show(scene.bounds("column")), show(box(0, 56 - 476, 440, 1040)));
  EXPECT_EQ(show(scene.bounds("header")), show(box(0, 0, 440, 56)));
}

}  // namespace
