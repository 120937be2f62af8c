/*
 * Checks what the field puts on screen: the styled runs from display_runs, the box's geometry and
 * border, the caret only while focused, the selection highlight with or without focus, masked
 * bullets, the composition underline and text running past the box. Pixel checks read the
 * offscreen window's snapshot after a drawn frame. The fixture's x_of turns content offsets into
 * window x positions through the last painted layout, so expected positions follow whatever the
 * font shaped.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "field_fixture.hpp"
#include "input/text_element.hpp"

namespace {

using namespace input_test;
using kelozarne::input::display_runs;

const ui::Color ink = ui::rgb(0x1B2A22);  // the fixture's text colour
// The same value as caret_color in text_element.cpp; pixels are compared against it exactly.
const ui::Color caret = ui::rgb(0x226347);
// The box's border colour, expected at the middle of its left and top edges.
const ui::Color border = ui::rgb(0xCBD7CC);

// A run as the test sees it: length, underlined, colour.
struct Piece {
  std::size_t len;
  bool underlined;
  ui::Color color;
  friend bool operator==(const Piece&, const Piece&) = default;
  // Lets gtest print a mismatched Piece as its length, a u when underlined, and the colour's
  // alpha.
  friend void PrintTo(const Piece& r, std::ostream* os) {
    *os << r.len << (r.underlined ? "u" : "") << " a=" << r.color.a;
  }
};

struct RunCase {
  std::string name;
  std::string content;
  bool masked;
  std::optional<Range> marked;
  std::vector<Piece> runs;
  friend void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }
};

class DisplayRuns : public ::testing::TestWithParam<RunCase> {};

// Each case builds a windowless field and reduces display_runs to Pieces. Family and weight must
// pass through from the style, and any underline must be 1 px thick, straight and in the run's
// colour.
TEST_P(DisplayRuns, UnderlineOnlyTheComposition) {
  const RunCase& c = GetParam();
  TextInput field;
  field.placeholder = "Email";
  field.content = c.content;
  field.masked = c.masked;
  field.marked_range = c.marked;
  ui::TextStyle style;
  style.font_family = "IBM Plex Sans";
  style.font_weight = 500;
  style.color = ink;
  std::vector<Piece> runs;
  for (const ui::TextRun& r : display_runs(field, style)) {
    EXPECT_EQ(r.font.family, "IBM Plex Sans");
    EXPECT_EQ(r.font.weight, 500);
    if (r.underline) {
      EXPECT_EQ(r.underline->thickness, 1);
      EXPECT_FALSE(r.underline->wavy);
      EXPECT_EQ(r.underline->color.value_or(r.color), r.color);
    }
    runs.push_back({r.len, r.underline.has_value(), r.color});
  }
  EXPECT_EQ(runs, c.runs);
}

// Placeholder yields one run of 5, the length of Email, in the faded colour. MaskedInBullets marks
// content 1..2, which becomes display 3..6 over three 3-byte bullets, so each run is 3 long.
INSTANTIATE_TEST_SUITE_P(
    Runs, DisplayRuns,
    ::testing::Values(
        RunCase{"Plain", "abcdef", false, std::nullopt, {{6, false, ink}}},
        RunCase{"Placeholder", "", false, std::nullopt, {{5, false, ui::hsla(0, 0, 0, 0.35f)}}},
        RunCase{"Middle", "abcdef", false, Range{2, 4}, {{2, false, ink}, {2, true, ink}, {2, false, ink}}},
        RunCase{"AtTheStart", "abcdef", false, Range{0, 2}, {{2, true, ink}, {4, false, ink}}},
        RunCase{"AtTheEnd", "abcdef", false, Range{4, 6}, {{4, false, ink}, {2, true, ink}}},
        RunCase{"WholeText", "abcdef", false, Range{0, 6}, {{6, true, ink}}},
        RunCase{
            "MaskedInBullets", "abc", true, Range{1, 2}, {{3, false, ink}, {3, true, ink}, {3, false, ink}}}),
    [](const auto& info) { return info.param.name; });

// A tolerance of 3/255 per channel absorbs rounding in the blend of the translucent highlight.
bool near(ui::Color a, ui::Color b) {
  auto close = [](float x, float y) { return std::abs(x - y) < 3.0f / 255; };
  return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b) && close(a.a, b.a);
}

// The selection highlight over the white box.
ui::Color highlight_on_white() {
  // The 0x30 alpha of selection_color blended over white: each channel becomes c*a + (1-a), giving
  // an opaque colour.
  const float a = 0x30 / 255.0f;
  ui::Color c = ui::rgb(0x3311FF);
  return {c.r * a + (1 - a), c.g * a + (1 - a), c.b * a + (1 - a), 1};
}

class View : public ::testing::Test {
 protected:
  // Coordinates are truncated, so an x from x_of picks the pixel column that contains it.
  ui::Color pixel(float x, float y) {
    return field.window().snapshot().pixel(static_cast<int>(x), static_cast<int>(y));
  }
  // The row just inside the top of the line box: above every glyph of the 15 px text.
  float clear_row() { return field->last_bounds->top() + 1; }

  ui::App app;
  Field field{app};
};

TEST_F(View, BoxesKeepTheirGeometryWhetherOrNotFocused) {
  for (bool focused : {false, true}) {
    if (focused)
      field.focus();
    const ui::Bounds outer = field.bounds("field");
    EXPECT_EQ(outer.size.height, 40) << focused;
    // 1 px border, 9 px and 12 px padding, one 22 px line.
    EXPECT_EQ(*field->last_bounds,
              (ui::Bounds{{outer.left() + 13, outer.top() + 10}, {outer.size.width - 26, 22}}))
        << focused;
    // Edges are sampled at their midpoints because the corners are rounded; the corner pixel
    // itself must differ from the border colour.
    EXPECT_EQ(pixel(outer.left(), outer.center().y), border) << focused;
    EXPECT_EQ(pixel(outer.center().x, outer.top()), border) << focused;
    EXPECT_EQ(pixel(outer.left() + 6, outer.top() + 5), ui::white()) << focused;
    EXPECT_NE(pixel(outer.left(), outer.top()), border) << "rounded corner, focused " << focused;
  }
  field.window().draw();
  sim::mouse_move(field.window(), field.bounds("field").center());
  EXPECT_EQ(field.window().cursor(), ui::Cursor::IBeam);
}

// The caret quad is prepainted whenever the selection is empty, but paint fills it only while the
// focus handle is focused, so before focus the line's left pixel is not caret-coloured.
TEST_F(View, CaretIsDrawnOnlyWithFocusFromTheNextFrameOn) {
  const ui::Bounds line = *field->last_bounds;
  EXPECT_NE(pixel(line.left(), line.center().y), caret);
  field.focus();                                          // a press in the field's box, then a frame
  EXPECT_EQ(pixel(line.left(), line.center().y), caret);  // over the placeholder's first glyph
  EXPECT_EQ(pixel(line.left() + 1, clear_row()), caret);
  EXPECT_NE(pixel(line.left() + 2, clear_row()), caret);  // 2 px wide

  field.set("ab", {1, 1});
  // With the caret at 1 the 2 px quad starts at x_of(1) and covers the pixel after it; once focus
  // moves away that pixel is white again.
  EXPECT_EQ(pixel(field.x_of(1) + 1, clear_row()), caret);
  field.focus_elsewhere();
  EXPECT_EQ(pixel(field.x_of(1) + 1, clear_row()), ui::white());
}

// The selection quad is filled regardless of focus: pixels just inside 1..4 show the blended
// highlight and those just outside stay white.
TEST_F(View, SelectionIsHighlightedWithOrWithoutFocus) {
  for (bool focused : {false, true}) {
    if (focused)
      field.focus();
    field.set("hello", {1, 4});
    EXPECT_TRUE(near(pixel(field.x_of(1) + 1, clear_row()), highlight_on_white())) << focused;
    EXPECT_TRUE(near(pixel(field.x_of(4) - 1, clear_row()), highlight_on_white())) << focused;
    EXPECT_EQ(pixel(field.x_of(1) - 1, clear_row()), ui::white()) << focused;
    EXPECT_EQ(pixel(field.x_of(4) + 1, clear_row()), ui::white()) << focused;
  }
}

TEST(MaskedView, ShowsBulletsWithTheCaretAfterTheLastAndHighlightsOneBulletPerCharacter) {
  ui::App app;
  Field field(app, true, "");
  field.focus();
  EXPECT_EQ(field->last_layout->text(), "");  // an empty placeholder: nothing but the caret
  EXPECT_EQ(field.window().snapshot().pixel(static_cast<int>(field->last_bounds->left()),
                                            static_cast<int>(field->last_bounds->center().y)),
            caret);

  field.set("a\xC3\xA9z");
  const TextInput& f = *field;
  EXPECT_EQ(f.last_layout->text(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
  ASSERT_EQ(f.last_layout->glyphs().size(), 3u);
  const float row = f.last_bounds->top() + 1;
  auto at = [&](float x) {
    return field.window().snapshot().pixel(static_cast<int>(x), static_cast<int>(row));
  };
  // The content is 4 bytes, so offset 4 maps to display offset 9, the end of three bullets, which
  // equals the layout's width.
  EXPECT_FLOAT_EQ(field.x_of(4), f.last_bounds->left() + f.last_layout->width());
  EXPECT_EQ(at(field.x_of(4) + 1), caret);  // the 2 px quad covers this pixel whatever the fraction

  field.set("a\xC3\xA9z", {1, 3});  // the second character
  const float left = field->last_bounds->left();
  auto glyphs = field->last_layout->glyphs();  // valid until the next frame
  // Content 1..3 is the second character, so the highlight runs from glyphs[1].x up to
  // glyphs[2].x.
  EXPECT_TRUE(near(at(left + glyphs[1].x + 1), highlight_on_white()));
  EXPECT_TRUE(near(at(left + glyphs[2].x - 1), highlight_on_white()));
  EXPECT_EQ(at(left + glyphs[1].x - 1), ui::white());
  EXPECT_EQ(at(left + glyphs[2].x + 1), ui::white());
}

// The underline is found in pixels: what changes on screen when the same text gets a composition.
TEST_F(View, TheCompositionUnderlineStandsUnderTheComposedCharacters) {
  const std::string e_acute = "\xC3\xA9", grin = "\xF0\x9F\x98\x80";
  // Prefixes of different byte lengths put the marked range before.size()..before.size()+3 at
  // different offsets, so the underline must follow the display offsets of kan.
  for (const std::string& before : {std::string("ab"), e_acute, grin, e_acute + grin}) {
    const std::string text = before + "kan" + "z";
    const Range marked{before.size(), before.size() + 3};
    const auto draw = [&](std::optional<Range> composition) {
      field.update([&](TextInput& f, ui::Context<TextInput>& cx) {
        f.content = text;
        f.selected_range = {marked.end, marked.end};
        f.marked_range = composition;
        cx.notify();
      });
      field.window().draw();
      return field.window().snapshot();
    };
    // The same text is drawn without and then with the composition, so every changed pixel belongs
    // to the underline.
    const ui::Image plain = draw(std::nullopt), underlined = draw(marked);
    const ui::Bounds line = *field->last_bounds;
    int first = -1, last = -1;
    // first and last gather the leftmost and rightmost changed columns; last + 1 is the right edge
    // of the rightmost changed pixel.
    for (int y = static_cast<int>(line.top()); y < static_cast<int>(line.bottom()); ++y) {
      for (int x = static_cast<int>(line.left()); x < static_cast<int>(line.right()); ++x) {
        if (plain.pixel(x, y) != underlined.pixel(x, y)) {
          first = first < 0 ? x : std::min(first, x);
          last = std::max(last, x);
        }
      }
    }
    ASSERT_GE(first, 0) << "no underline after " << before;
    // A tolerance of 1.5 px allows for fractional x positions being truncated to whole pixels.
    EXPECT_NEAR(first, field.x_of(marked.start), 1.5) << before;
    EXPECT_NEAR(last + 1, field.x_of(marked.end), 1.5) << before;
  }
}

TEST_F(View, LongTextRunsPastTheBoxWithTheCaretFollowing) {
  field.focus();
  std::string text;
  // Adds w until the end of the text lies 20 px past the box's right edge.
  while (field.x_of(text.size()) < field.bounds("field").right() + 20) {
    text += "w";
    field.set(text);
  }
  const float x = field.x_of(text.size());
  // Keeps the sampled pixel inside the snapshot; the caret must still be drawn there beyond the
  // box.
  ASSERT_LT(x, field.window().viewport_size().width);
  EXPECT_EQ(pixel(x + 1, clear_row()), caret);
}

}  // namespace
