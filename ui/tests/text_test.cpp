/*
 * Tests for text shaping and layout with the bundled IBM Plex Sans face. The fixture loads the
 * face before each test and shapes a whole string as one regular run. The tests check each glyph's
 * byte index and x position, hit tests between x and byte index, tabular figures, and runs that
 * split a line by byte counts. They also check that bytes which are no font are refused, and how
 * text elements in a scene wrap, break between words and are laid out only once per text and
 * width.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fonts.hpp"
#include "scene.hpp"

namespace {

using namespace ui;

class ShapedLines : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ui_test::load_plex(app_)); }
  // The run covers every byte of `text`, and its length is taken before `text` is moved into
  // `shape_line`.
  ShapedLine shape(std::string text, float size = 15, int weight = 400) {
    TextRun run{text.size(), Font{"IBM Plex Sans", weight, {}}, black(), {}};
    return app_.text_system().shape_line(std::move(text), px(size), std::span(&run, 1));
  }
  App app_;
};

std::vector<std::size_t> indices(const ShapedLine& line) {
  std::vector<std::size_t> out;
  for (const auto& g : line.glyphs())
    out.push_back(g.index);
  return out;
}

TEST_F(ShapedLines, GlyphsCarryTheByteIndexOfTheirFirstCharacter) {
  struct Case {
    const char* text;
    std::vector<std::size_t> indices;
  };
  // Indices are byte offsets: after a two-byte character the next glyph jumps from 1 to 3, and
  // after a four-byte one from 1 to 5. A base letter plus a combining mark forms one three-byte
  // cluster, so the next glyph starts at byte 3.
  const Case cases[] = {
      {"hello", {0, 1, 2, 3, 4}},
      {"h\xc3\xa9llo", {0, 1, 3, 4, 5}},  // é takes two bytes
      {"e\xcc\x81x", {0, 3}},             // e with a combining acute is one cluster
      {"a\xf0\x9f\x98\x80"
       "b",
       {0, 1, 5}},  // a character beyond U+FFFF takes four bytes
      {"", {}},
  };
  for (const auto& c : cases) {
    ShapedLine line = shape(c.text);
    EXPECT_EQ(indices(line), c.indices) << c.text;
    EXPECT_EQ(line.len(), std::string(c.text).size());
    // Glyph x positions must rise strictly from 0, and the line must be wider than its last
    // glyph's start; for empty text there are no glyphs and `last` stays -1.
    float last = -1;
    for (const auto& g : line.glyphs()) {
      EXPECT_GT(g.x, last) << c.text;
      last = g.x;
    }
    if (!line.glyphs().empty()) {
      EXPECT_EQ(line.glyphs()[0].x, 0) << c.text;
    }
    EXPECT_GT(line.width() + (c.indices.empty() ? 1 : 0), last) << c.text;
  }
}

TEST_F(ShapedLines, HitTestsFindTheGlyphAtOrLeftOfX) {
  ShapedLine line = shape("hello");
  auto g = line.glyphs();
  ASSERT_EQ(g.size(), 5u);
  // Halfway between the start of "e" (glyph 1) and the start of the first "l" (glyph 2).
  float mid_e = (g[1].x + g[2].x) / 2;

  // `index_for_x` gives the glyph at or left of x and treats negative x as glyph 0; at or past the
  // line's width it returns nothing.
  EXPECT_EQ(line.index_for_x(0), 0u);
  EXPECT_EQ(line.index_for_x(g[1].x), 1u);
  EXPECT_EQ(line.index_for_x(g[2].x - 0.01f), 1u);
  EXPECT_EQ(line.index_for_x(-3), 0u);
  EXPECT_EQ(line.index_for_x(line.width() - 0.01f), 4u);
  EXPECT_EQ(line.index_for_x(line.width()), std::nullopt);
  EXPECT_EQ(line.index_for_x(line.width() + 50), std::nullopt);

  // `closest_index_for_x` gives the nearest character boundary: just left of the midpoint of "e"
  // it is 1, just right it is 2, and near or past the end it is 5, the line's length.
  EXPECT_EQ(line.closest_index_for_x(-5), 0u);
  EXPECT_EQ(line.closest_index_for_x(mid_e - 0.5f), 1u);
  EXPECT_EQ(line.closest_index_for_x(mid_e + 0.5f), 2u);
  EXPECT_EQ(line.closest_index_for_x(line.width() - 0.1f), 5u);
  EXPECT_EQ(line.closest_index_for_x(line.width() + 30), 5u);

  // The end index maps to the full width.
  EXPECT_EQ(line.x_for_index(0), 0);
  EXPECT_EQ(line.x_for_index(2), g[2].x);
  EXPECT_EQ(line.x_for_index(5), line.width());
}

TEST_F(ShapedLines, FiguresOfTheBundledFaceAreTabularAndSemiboldIsWider) {
  ShapedLine timer = shape("10:11:08", 44);
  auto g = timer.glyphs();
  ASSERT_EQ(g.size(), 8u);
  // "1" and "0" advance alike: each pair of digits is equally wide.
  EXPECT_FLOAT_EQ(g[1].x - g[0].x, g[2].x - g[1].x);
  EXPECT_FLOAT_EQ(g[4].x - g[3].x, g[7].x - g[6].x);
  // The semibold weight (600) of the same text must be wider than the regular weight (400).
  EXPECT_GT(shape("Welcome back", 15, 600).width(), shape("Welcome back", 15, 400).width());
}

TEST_F(ShapedLines, RunsSplitTheLineByBytes) {
  std::string text =
      "ab\xc3\xa9"
      "cd";  // 6 bytes, é in the middle run
  Font font{"IBM Plex Sans", 400, {}};
  // Three two-byte runs, "ab", "é" and "cd", that add up to the text's 6 bytes. The middle run is
  // red and underlined, yet indices and width must match shaping the text as one run.
  TextRun runs[] = {
      {2, font, black(), {}}, {2, font, rgb(0xff0000), Underline{1, {}, false}}, {2, font, black(), {}}};
  ShapedLine line = app_.text_system().shape_line(text, px(15), runs);
  EXPECT_EQ(indices(line), (std::vector<std::size_t>{0, 1, 2, 4, 5}));
  EXPECT_FLOAT_EQ(line.width(), shape(text).width());
}

TEST(Fonts, BytesThatAreNoFontAreRefused) {
  App app;
  // Sixty-four bytes of the same value form no font; the error counts faces, here face 1 of 1.
  std::vector<std::byte> junk(64, std::byte{7});
  auto result = app.text_system().add_fonts({junk});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "font face 1 of 1 could not be loaded");
}

TEST(TextElements, WrapToTheWidthTheyAreGivenAndSizeToTheirLines) {
  App app;
  ASSERT_TRUE(ui_test::load_plex(app));
  const char* sentence = "Create a company or follow an invitation link on the web. It will appear here.";
  // A 120 px box that must wrap the sentence, and a flex row whose child must size to the single
  // word "Today".
  ui_test::SceneWindow scene(app, [&](Window&, Context<ui_test::Scene>&) {
    return div()
        .font_family("IBM Plex Sans")
        .text_size(px(15))
        .line_height(px(20))
        .child(div().id("narrow").w(px(120)).child(sentence))
        .child(div().id("row").flex().child(div().id("fit").child("Today")));
  });
  Bounds narrow = scene.bounds("narrow");
  EXPECT_EQ(narrow.size.width, 120);
  EXPECT_GE(narrow.size.height, 80);  // several lines of 20 px
  // The height must be a whole number of 20 px lines.
  EXPECT_EQ(std::fmod(narrow.size.height, 20.f), 0.f);
  EXPECT_EQ(scene.bounds("fit").size.height, 20);
  ShapedLine today = app.text_system().shape_line(
      "Today", px(15), std::vector<TextRun>{{5, Font{"IBM Plex Sans", 400, {}}, black(), {}}});
  // The element's width is the shaped width rounded to whole pixels.
  EXPECT_EQ(scene.bounds("fit").size.width, std::round(today.width()));
}

// The width of `text` on one unwrapped line in the regular weight, used as the yardstick for the
// wrapping cases.
float natural_width(App& app, const std::string& text, float size = 15) {
  return app.text_system()
      .shape_line(text, px(size),
                  std::vector<TextRun>{{text.size(), Font{"IBM Plex Sans", 400, {}}, black(), {}}})
      .width();
}

AnyElement plex(Div&& root) {
  return std::move(root).font_family("IBM Plex Sans").text_size(px(15)).line_height(px(20));
}

// A text breaks only between words while it can, and a flex item never shrinks below its widest word; a
// word wider than the whole line still breaks.
TEST(TextElements, BreakBetweenWordsAndKeepSqueezedWordsWhole) {
  App app;
  ASSERT_TRUE(ui_test::load_plex(app));
  const std::string name = "Alexandra Konstantinopoulou";
  const float longest = natural_width(app, "Konstantinopoulou");
  struct Case {
    const char* what;
    std::function<Div()> box;  // the box "t" holding the text, inside a 400 px column
    std::string text;
    float min_width;  // the box is at least this wide
    int lines;        // and this many 20 px lines tall (0: more than one)
  };
  // Traced cases: a 20 px row keeps "Manager" whole on one line. A row 10 px wider than the
  // longest word fits only one word per line, giving 2 lines. A box 1 px short of the full name
  // breaks at the space into 2 lines. A 40 px box must break its only word into several lines.
  const Case cases[] = {
      {"a flex item in a row narrower than its word", [] { return div().flex().w(px(20)); }, "Manager",
       natural_width(app, "Manager"), 1},
      {"two words in a row that leaves room for the longer only",
       [&] { return div().flex().w(px(std::round(longest) + 10)); }, name, longest, 2},
      {"a box one pixel short of the whole text",
       [&] { return div().w(px(std::ceil(natural_width(app, name)) - 1)); }, name, longest, 2},
      {"a box narrower than its only word", [] { return div().w(px(40)); }, "Konstantinopoulou", 40, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui_test::SceneWindow scene(app, [&](Window&, Context<ui_test::Scene>&) {
      return plex(div().w(px(400)).child(c.box().child(div().id("t").child(c.text))));
    });
    const Bounds t = scene.bounds("t");
    // `floor` allows for widths rounded down to whole pixels.
    EXPECT_GE(t.size.width, std::floor(c.min_width));
    if (c.lines > 0) {
      EXPECT_EQ(t.size.height, 20.f * static_cast<float>(c.lines));
    } else {
      EXPECT_GT(t.size.height, 20.f);
    }
  }
}

// Frames that show the same texts at the same widths lay nothing out again, also when one text is shown
// at two widths, and a text of megabytes is cut to what can be laid out at once.
TEST(TextElements, AreLaidOutOncePerWidthNotOnEveryFrame) {
  App app;
  ASSERT_TRUE(ui_test::load_plex(app));
  std::string megabytes;
  // Repeats a 37-byte line until the text passes 3,000,000 bytes.
  while (megabytes.size() < 3'000'000)
    megabytes += "Internal error while reading the day\n";
  ui_test::SceneWindow scene(app,
                             [&](Window&, Context<ui_test::Scene>&) {
                               return plex(div()
                                               .flex()
                                               .flex_col()
                                               .gap(px(16))
                                               .child(div()
                                                          .flex()
                                                          .flex_row()
                                                          .child(div().child("Alexandra Konstantinopoulou"))
                                                          .child("Sign out"))
                                               .child(div().id("narrow").w(px(60)).child("Today 3h 10m"))
                                               .child(div().id("wide").w(px(300)).child("Today 3h 10m"))
                                               .child(div().id("huge").w(px(300)).child(megabytes)));
                             },
                             {400, 600});
  // The layout count after the first frame is the baseline for the redraws.
  const std::size_t after_first = ui::testing::text_layout_count();
  const float huge_height = scene.bounds("huge").size.height;
  for (int i = 0; i < 3; ++i) {
    // `notify` makes the scene render again, so with the first frame there are four renders, yet
    // the layout count must stay at its baseline.
    scene.scene().update(app, [](ui_test::Scene&, Context<ui_test::Scene>& cx) { cx.notify(); });
    scene.window().draw();
  }
  EXPECT_EQ(scene.scene().read(app).renders, 4);
  EXPECT_EQ(ui::testing::text_layout_count(), after_first);
  // The same text laid out at two widths is cached separately: at 60 px it wraps to more lines
  // than at 300 px.
  EXPECT_GT(scene.bounds("narrow").size.height, scene.bounds("wide").size.height);
  // 8 KiB of this text is about 150 lines at 300 px; all of it would be some 50,000.
  EXPECT_GT(huge_height, 20.f * 50);
  // Far fewer than the roughly 50,000 lines of the full text, so the text was cut before layout.
  EXPECT_LT(huge_height, 20.f * 500);
}

}  // namespace
