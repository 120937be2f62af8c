/*
 * Drives the field with simulated presses, shift-clicks, drags and right clicks, and checks hit
 * testing against the line last painted. Points above or left of the line fall to offset 0 and
 * points below or right of it fall to the end. A layout painted for older text is clamped onto the
 * current content. Masked bullets map back to content byte offsets.
 */
#include <gtest/gtest.h>

#include <string>

#include "field_fixture.hpp"

namespace {

using namespace input_test;

// Ten one-byte characters, so content and display offsets are the same number.
const std::string digits = "0123456789";

TEST(MouseHitTest, AnswersAgainstTheLastPaintedLine) {
  ui::App app;
  Field field(app);
  field.set(digits);
  const ui::Bounds line = *field->last_bounds;
  struct Case {
    const char* where;
    ui::Point at;
    std::uint64_t index;
  };
  // Above the line answers 0 and below answers the length 10 whatever the x, while the bottom edge
  // itself still counts as on the line.
  for (Case c : {Case{"above", {field.x_of(4), line.top() - 1}, 0},
                 Case{"below", {field.x_of(4), line.bottom() + 1}, 10},
                 Case{"on the bottom edge", {field.x_of(4), line.bottom()}, 4},
                 Case{"left of the line", {line.left() - 20, line.center().y}, 0},
                 Case{"right of the text", {line.right() - 1, line.center().y}, 10},
                 Case{"on a boundary", {field.x_of(7), line.center().y}, 7}})
    EXPECT_EQ(field->index_for_mouse_position(c.at), c.index) << c.where;

  // With empty content the placeholder is painted, yet any point on it maps to content offset 0.
  field.set("");
  EXPECT_EQ(field->index_for_mouse_position({field.x_of(0) + 30, line.center().y}), 0u);  // the placeholder

  // reset drops last_layout, so with no painted line the hit test answers 0 even though ten
  // characters are now held.
  field.update([](TextInput& f, ui::Context<TextInput>&) {
    f.reset();
    f.content = "0123456789";  // text, but nothing painted since
  });
  EXPECT_EQ(field->index_for_mouse_position({line.left() + 40, line.center().y}), 0u);
}

TEST(MouseHitTest, APressOnALinePaintedForOlderTextLandsOnACharacterOfTodaysText) {
  ui::App app;
  Field field(app);
  struct Case {
    const char* painted;
    std::uint64_t at;  // offset in the painted text
    const char* text;  // the text when the press comes, before the next frame
    std::uint64_t caret;
  };
  // Each case paints one text, swaps the content without a frame, then presses where the old
  // offset was painted; the caret must land on a boundary of the new text.
  for (Case c : {Case{"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 4, "a", 1},  // past the end of today's text
                 Case{"aaaa", 1, "\xC3\xA9\xC3\xA9", 0},               // inside its first character
                 Case{"aaaaa", 3, "a\xF0\x9F\x98\x80", 1}}) {          // inside a 4-byte one
    field.set(c.painted);
    const ui::Point at{field.x_of(c.at), field.line_y()};
    field.update([&](TextInput& f, ui::Context<TextInput>&) { f.content = c.text; });
    sim::mouse_down(field.window(), at);
    EXPECT_EQ(field->selected_range, (Range{c.caret, c.caret})) << c.painted << " -> " << c.text;
    sim::mouse_up(field.window(), at);
  }
}

TEST(MouseHitTest, MaskedFieldMapsBulletsBackToCharacters) {
  ui::App app;
  Field field(app, true, "");
  field.set("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC");  // three 3-byte characters, three bullets
  sim::click(field.window(), {field.x_of(3), field.line_y()});
  EXPECT_EQ(field->selected_range, (Range{3, 3}));
  // A click 50 px past the last bullet clamps to the content's end, byte 9, not to the bullet
  // count 3.
  sim::click(field.window(), {field.x_of(9) + 50, field.line_y()});
  EXPECT_EQ(field->selected_range, (Range{9, 9}));
}

TEST(MouseSelection, ShiftClickExtendsFromTheCaret) {
  ui::App app;
  Field field(app);
  struct Case {
    std::uint64_t click;
    Range selection;
    bool reversed;
  };
  // With the caret at 5, a shift-click at 2 gives 2..5 reversed because the anchor stays on the
  // right, one at 8 gives 5..8 forward, and one at 5 leaves an empty range.
  for (Case c : {Case{2, {2, 5}, true}, Case{8, {5, 8}, false}, Case{5, {5, 5}, false}}) {
    field.set(digits, {5, 5});
    ui::Modifiers shift;
    shift.shift = true;
    sim::click(field.window(), {field.x_of(c.click), field.line_y()}, shift);
    EXPECT_EQ(field->selected_range, c.selection) << c.click;
    EXPECT_EQ(field->selection_reversed, c.reversed) << c.click;
  }
  sim::click(field.window(), {field.x_of(3), field.line_y()});  // without shift: a caret
  EXPECT_EQ(field->selected_range, (Range{3, 3}));
}

TEST(MouseSelection, DragFollowsThePointerOnlyOverTheFieldAndAnyReleaseEndsIt) {
  ui::App app;
  Field field(app);
  field.set(digits, {0, 0});
  ui::Window& w = field.window();
  const float y = field.line_y();
  sim::mouse_down(w, {field.x_of(6), y});
  EXPECT_TRUE(field->is_selecting);
  // The true argument keeps the button held, so this is a drag; moving left of the press point
  // makes the selection reversed.
  sim::mouse_move(w, {field.x_of(2), y}, true);
  EXPECT_EQ(field->selected_range, (Range{2, 6}));
  EXPECT_TRUE(field->selection_reversed);

  const ui::Point outside = field.bounds("elsewhere").center();
  // Over the other box the selection stays at 2..6, and a release there still ends the drag.
  sim::mouse_move(w, outside, true);
  EXPECT_EQ(field->selected_range, (Range{2, 6}));
  sim::mouse_up(w, outside);
  EXPECT_FALSE(field->is_selecting);
  // After the release a move with no button held changes nothing.
  sim::mouse_move(w, {field.x_of(9), y});
  EXPECT_EQ(field->selected_range, (Range{2, 6}));

  sim::mouse_down(w, {field.x_of(1), y});
  sim::mouse_move(w, {field.x_of(3), y}, true);
  sim::mouse_up(w, {field.x_of(3), y});
  EXPECT_FALSE(field->is_selecting);
  EXPECT_EQ(field->selected_range, (Range{1, 3}));
}

TEST(MouseSelection, RightButtonNeitherMovesTheCaretNorStartsADrag) {
  ui::App app;
  Field field(app);
  field.set(digits, {4, 4});
  sim::mouse_down(field.window(), {field.x_of(8), field.line_y()}, ui::MouseButton::Right);
  EXPECT_FALSE(field->is_selecting);
  EXPECT_EQ(field->selected_range, (Range{4, 4}));
}

}  // namespace
