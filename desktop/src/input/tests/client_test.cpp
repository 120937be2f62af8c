/*
 * Tests the field's input-method side: the UTF-16 answers to queries, and composition steps and
 * commits made by calling the client methods directly. Through simulated window events, it also
 * tests how Qt-style input-method state and replacement requests map onto the field. Direct calls
 * run through the fixture's `with`, which hands the field a window and context, while `sim` drives
 * the window's input-method events and queries. Byte offsets are checked on the field, UTF-16
 * counts at the client interface.
 */
#include <gtest/gtest.h>

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "field_fixture.hpp"

namespace {

using namespace input_test;
using ui::Utf16Range;

const std::string h_e_acute_llo = "h\xC3\xA9llo";  // é is 2 bytes, 1 unit
const std::string grin = "\xF0\x9F\x98\x80";       // U+1F600: 4 bytes, 2 units
// Three characters of three bytes and one UTF-16 unit each, used as composed text.
const std::string ka = "\xE3\x81\x8B", n = "\xE3\x82\x93", ji = "\xE3\x81\x98";

using Marked = std::optional<Range>;

TEST(TextInputClient, SpeaksUtf16AtTheBorderAndBytesInside) {
  ui::App app;
  Field field(app);
  // Byte offset 3 lies after the two-byte character, which is UTF-16 unit 2.
  field.set(h_e_acute_llo, {3, 3});
  EXPECT_EQ(field.with([](TextInput& f, ui::Window& w, auto& cx) { return f.selected_text_range(w, cx); }),
            (ui::Utf16Selection{{2, 2}, false}));

  struct Case {
    std::string text;
    Utf16Range asked;
    std::string answer;
    Utf16Range adjusted;
  };
  // Each case gives the UTF-16 range asked, the text returned and the range reported back: past
  // the end clamps, a boundary inside a surrogate pair moves past the pair, and a reversed range
  // is put in order.
  for (const Case& c :
       {Case{h_e_acute_llo, {1, 3}, "\xC3\xA9l", {1, 3}}, Case{h_e_acute_llo, {3, 99}, "lo", {3, 5}},
        Case{"a" + grin + "b", {0, 2}, "a" + grin, {0, 3}},  // ends inside the pair
        Case{"a" + grin + "b", {2, 4}, "b", {3, 4}},         // starts inside it
        Case{"a" + grin + "b", {3, 1}, grin, {1, 3}}}) {     // reversed
    field.set(c.text);
    Utf16Range adjusted;
    auto text = field.with(
        [&](TextInput& f, ui::Window& w, auto& cx) { return f.text_for_range(c.asked, adjusted, w, cx); });
    EXPECT_EQ(text, c.answer) << c.asked.start << ".." << c.asked.end;
    EXPECT_EQ(adjusted, c.adjusted) << c.asked.start << ".." << c.asked.end;
  }

  field.set(h_e_acute_llo, {0, 0});
  field.with([](TextInput& f, ui::Window& w, auto& cx) {
    // Unit range {1,2} is bytes 1 to 3, the two-byte character; the caret ends after the one-byte
    // replacement, at 2.
    f.replace_text_in_range(Utf16Range{1, 2}, "e", w, cx);
  });
  EXPECT_EQ(field->content, "hello");
  EXPECT_EQ(field->selected_range, (Range{2, 2}));
}

struct Composing {
  std::string name;
  std::string before;  // typed first
  // Each step: the composed text and where its selection ends (UTF-16 units into it).
  std::vector<std::pair<std::string, std::size_t>> steps;
  std::string content;
  Marked marked;
  Range selection;
  friend void PrintTo(const Composing& c, std::ostream* os) { *os << c.name; }
};

class Composition : public ::testing::TestWithParam<Composing> {};

TEST_P(Composition, EachStepReplacesTheLastAndTheSelectionStaysInside) {
  const Composing& c = GetParam();
  ui::App app;
  Field field(app);
  field.set(c.before);
  // No step passes a range, so each replaces the previous step's marked text; the caret is given
  // inside the composed text.
  for (const auto& [text, caret] : c.steps) {
    field.with([&](TextInput& f, ui::Window& w, auto& cx) {
      f.replace_and_mark_text_in_range(std::nullopt, text, Utf16Range{caret, caret}, w, cx);
    });
  }
  EXPECT_EQ(field->content, c.content);
  EXPECT_EQ(field->marked_range, c.marked);
  EXPECT_EQ(field->selected_range, c.selection);
}

// In an empty field ka marks {0,3} with the caret at 3, ka+n re-marks {0,6}, and the third step
// {0,9}; after "ab" all shift by 2. Caret 7 in a one-unit text is held at its end, byte 5. Caret 1
// in an emoji plus "x" falls inside the pair and lands after the emoji, at byte 4. An empty last
// step drops the mark.
INSTANTIATE_TEST_SUITE_P(
    Steps, Composition,
    ::testing::Values(
        Composing{"ThreeCharactersInAnEmptyField",
                  "",
                  {{ka, 1}, {ka + n, 2}, {ka + n + ji, 3}},
                  ka + n + ji,
                  Range{0, 9},
                  {9, 9}},
        Composing{"AfterTwoLetters",
                  "ab",
                  {{ka, 1}, {ka + n, 2}, {ka + n + ji, 3}},
                  "ab" + ka + n + ji,
                  Range{2, 11},
                  {11, 11}},
        Composing{
            "CaretInsideTheComposition", "ab", {{ka + n + ji, 1}}, "ab" + ka + n + ji, Range{2, 11}, {5, 5}},
        Composing{"SelectionPastTheComposedText", "ab", {{ka, 7}}, "ab" + ka, Range{2, 5}, {5, 5}},
        Composing{"SelectionInsideASurrogatePair", "", {{grin + "x", 1}}, grin + "x", Range{0, 5}, {4, 4}},
        Composing{"EmptyTextEndsTheComposition", "ab", {{ka, 1}, {"", 0}}, "ab", std::nullopt, {2, 2}}),
    [](const auto& info) { return info.param.name; });

TEST(TextInputClient, CommitReplacesTheCompositionAndUnmarkKeepsTheText) {
  ui::App app;
  Field field(app);
  field.set("ab");
  field.with([&](TextInput& f, ui::Window& w, auto& cx) {
    // With no selection given the caret goes after the six marked bytes, 2+6=8, while the marked
    // range reads {2,4} in UTF-16.
    f.replace_and_mark_text_in_range(std::nullopt, ka + n, std::nullopt, w, cx);
  });
  EXPECT_EQ(field.with([](TextInput& f, ui::Window& w, auto& cx) { return f.marked_text_range(w, cx); }),
            (Utf16Range{2, 4}));
  EXPECT_EQ(field->selected_range, (Range{8, 8}));
  field.with([&](TextInput& f, ui::Window& w, auto& cx) {
    // A commit without a range replaces the marked bytes {2,8} with one three-byte character,
    // leaving the caret at 5 and no composition.
    f.replace_text_in_range(std::nullopt, "\xE6\xBC\xA2", w, cx);
  });
  EXPECT_EQ(field->content, "ab\xE6\xBC\xA2");
  EXPECT_FALSE(field->marked_range);
  EXPECT_EQ(field->selected_range, (Range{5, 5}));

  field.with([&](TextInput& f, ui::Window& w, auto& cx) {
    // An explicit range marks just that unit; unmark_text then drops the mark and keeps the text.
    f.replace_and_mark_text_in_range(Utf16Range{0, 1}, "A", std::nullopt, w, cx);
  });
  EXPECT_EQ(field->marked_range, (Range{0, 1}));
  field.with([](TextInput& f, ui::Window& w, auto& cx) { f.unmark_text(w, cx); });
  EXPECT_EQ(field->content, "Ab\xE6\xBC\xA2");
  EXPECT_FALSE(field->marked_range);
  EXPECT_EQ(field.with([](TextInput& f, ui::Window& w, auto& cx) { return f.marked_text_range(w, cx); }),
            std::nullopt);
}

TEST(TextInputClient, InputMethodEventsOfTheWindowReachTheFocusedField) {
  ui::App app;
  Field field(app);
  field.focus();
  sim::type_text(field.window(), "ab");
  // Each preedit replaces the previous one at the caret, so "k" then "ka" leaves "abka" with {2,4}
  // marked.
  sim::input_method(field.window(), {.preedit = "k", .cursor = 1});
  sim::input_method(field.window(), {.preedit = "ka", .cursor = 2});
  EXPECT_EQ(field->content, "abka");
  EXPECT_EQ(field->marked_range, (Range{2, 4}));
  sim::input_method(field.window(), {.commit = ka});
  EXPECT_EQ(field->content, "ab" + ka);
  EXPECT_FALSE(field->marked_range);
  // The draw gives the field a layout, which the cursor rectangle in the query needs.
  field.window().draw();
  auto state = sim::query_input_method(field.window());
  EXPECT_TRUE(state.enabled);
  // Cursor 3 counts UTF-16 units of "ab" and one character, while x_of takes the byte offset 5 of
  // the same point.
  EXPECT_EQ(state.cursor, 3);
  EXPECT_FLOAT_EQ(state.cursor_rectangle.left(), field.x_of(5));
}

// Qt's input methods count without the composition: the surrounding text and the caret they are told
// and the replacement they send agree, wherever the composition stands and whatever precedes it.
TEST(TextInputClient, QueriesAndReplacementsCountWithoutTheComposition) {
  struct Case {
    std::string before, after;  // around the caret where the composition starts
    std::string result;         // after deleting the character before the composition and committing X
  };
  // Each case puts multi-byte characters or an emoji before the caret, and in some cases after it,
  // so UTF-16 and byte counts differ.
  for (const Case& c :
       {Case{"ab", "", "aX"}, Case{"a" + grin, "z", "aXz"}, Case{h_e_acute_llo, "", "h\xC3\xA9llX"},
        Case{"\xC3\xA9" + grin, "!", "\xC3\xA9X!"}}) {
    ui::App app;
    Field field(app);
    field.focus();
    field.set(c.before + c.after, {c.before.size(), c.before.size()});
    // The preedit goes in at the caret, with its own caret after "k", yet it is left out of the
    // surrounding text and cursor reported below.
    sim::input_method(field.window(), {.preedit = "ka", .cursor = 1});
    field.window().draw();
    auto state = sim::query_input_method(field.window());
    EXPECT_EQ(state.surrounding_text, c.before + c.after);
    // QString sizes count UTF-16 units, the unit the input method uses.
    const int caret = static_cast<int>(QString::fromStdString(c.before).size());
    EXPECT_EQ(state.cursor, caret) << c.before;
    EXPECT_EQ(state.anchor, caret) << c.before;
    EXPECT_EQ(state.selected_text, "");
    EXPECT_FLOAT_EQ(state.cursor_rectangle.left(), field.x_of(c.before.size() + 1));  // after the "k"

    // Delete the character before the caret and commit in one event, as input methods do.
    int last = QString::fromStdString(c.before).back().isLowSurrogate() ? 2 : 1;
    // When `before` ends in an emoji its last unit is a low surrogate and the character spans 2
    // units, so the replacement, counted back from the caret, removes the whole character: "a"
    // plus emoji becomes "aX".
    sim::input_method(field.window(),
                      {.commit = "X", .replacement_start = -last, .replacement_length = last});
    EXPECT_EQ(field->content, c.result) << c.before;
    EXPECT_FALSE(field->marked_range);
    // The caret sits after X: the result's length less the untouched tail.
    EXPECT_EQ(field->selected_range.end, c.result.size() - c.after.size());
  }
}

// The input method is told which end of a selection holds the caret, and measures from that end.
TEST(TextInputClient, ASelectionReachesTheInputMethodWithItsCaretEnd) {
  struct Case {
    bool reversed;
    int cursor, anchor;
    std::string result;  // "J" replacing the character after the caret
  };
  // For selection {1,4} of "hello", not reversed puts the caret at 4 and the one-unit replacement
  // after it takes "o"; reversed puts the caret at 1 and takes "e". The selected text "ell" is
  // reported both ways.
  for (const Case& c : {Case{false, 4, 1, "hellJ"}, Case{true, 1, 4, "hJllo"}}) {
    ui::App app;
    Field field(app);
    field.focus();
    field.set("hello", {1, 4}, c.reversed);
    auto state = sim::query_input_method(field.window());
    EXPECT_EQ(state.cursor, c.cursor) << c.reversed;
    EXPECT_EQ(state.anchor, c.anchor) << c.reversed;
    EXPECT_EQ(state.selected_text, "ell");
    sim::input_method(field.window(), {.commit = "J", .replacement_start = 0, .replacement_length = 1});
    EXPECT_EQ(field->content, c.result) << c.reversed;
  }
}

// As Qt's own editors do, a field that loses the focus ends its composition and keeps what was composed;
// the next text typed there is added, not put in its place.
TEST(TextInputClient, LeavingTheFieldEndsTheCompositionKeepingItsText) {
  ui::App app;
  Field field(app);
  field.focus();
  sim::type_text(field.window(), "ab");
  sim::input_method(field.window(), {.preedit = "ka", .cursor = 2});
  ASSERT_EQ(field->marked_range, (Range{2, 4}));
  // Losing focus drops the mark but leaves "abka" in place.
  field.focus_elsewhere();
  EXPECT_EQ(field->content, "abka");
  EXPECT_FALSE(field->marked_range);
  // A commit with no focused field changes nothing, and typing after refocusing inserts after the
  // kept text instead of replacing it.
  sim::input_method(field.window(), {.commit = "late"});  // reaches no field now
  field.focus();
  sim::type_text(field.window(), "x");
  EXPECT_EQ(field->content, "abkax");
}

TEST(TextInputClient, OnlyAMaskedFieldIsAPasswordToTheInputMethod) {
  for (bool masked : {false, true}) {
    ui::App app;
    Field field(app, masked);
    field.focus();
    sim::type_text(field.window(), "pw");
    field.window().draw();
    auto state = sim::query_input_method(field.window());
    EXPECT_TRUE(state.enabled);
    // Input stays enabled for a masked field; only the hidden-text flag differs.
    EXPECT_EQ(state.hidden_text, masked);
  }
}

TEST(TextInputClient, GeometryRefersToTheBulletsOfAMaskedField) {
  ui::App app;
  Field field(app, true, "");
  field.set("abc");
  // Bounds and layout come from the paint after set; the layout holds one glyph per bullet, three
  // for "abc".
  const ui::Bounds element = *field->last_bounds;
  auto shown = field->last_layout->glyphs();
  const std::vector<ui::ShapedGlyph> glyphs(shown.begin(), shown.end());
  ASSERT_EQ(glyphs.size(), 3u);
  // UTF-16 range {1,2} is the second character, measured on the second bullet: from its x to the
  // third bullet's x, over the element's full height.
  auto second = field.with([&](TextInput& f, ui::Window& w, auto& cx) {
    return f.bounds_for_range(Utf16Range{1, 2}, element, w, cx);
  });
  ASSERT_TRUE(second);
  EXPECT_FLOAT_EQ(second->left(), element.left() + glyphs[1].x);
  EXPECT_FLOAT_EQ(second->right(), element.left() + glyphs[2].x);
  EXPECT_EQ(second->top(), element.top());
  EXPECT_EQ(second->bottom(), element.bottom());

  Utf16Range adjusted;
  // Text queries still return the real characters, not bullets.
  EXPECT_EQ(field.with([&](TextInput& f, ui::Window& w, auto& cx) {
    return f.text_for_range(Utf16Range{0, 3}, adjusted, w, cx);
  }),
            "abc");

  const float y = element.center().y;
  const float on_second = element.left() + (glyphs[1].x + glyphs[2].x) / 2;
  auto index_at = [&](ui::Point p) {
    return field.with(
        [&](TextInput& f, ui::Window& w, auto& cx) { return f.character_index_for_point(p, w, cx); });
  };
  // A point midway across the second bullet maps back through the bullet width to character 1.
  EXPECT_EQ(index_at({on_second, y}), 1u);
}

TEST(TextInputClient, CharacterUnderAPointIsNoneOffTheText) {
  ui::App app;
  Field field(app);
  field.set("hello");
  const ui::Bounds element = *field->last_bounds;
  auto index_at = [&](ui::Point p) {
    return field.with(
        [&](TextInput& f, ui::Window& w, auto& cx) { return f.character_index_for_point(p, w, cx); });
  };
  const float y = element.center().y;
  EXPECT_EQ(index_at({element.left() + 1, y}), 0u);
  // One pixel past the x of byte 2 still lies on the third character and gives 2.
  EXPECT_EQ(index_at({field.x_of(2) + 1, y}), 2u);
  EXPECT_EQ(index_at({element.right() - 1, y}), std::nullopt);  // past the end of the text
  // Points above the element, or on its bottom edge, fall outside last_bounds and give no index.
  EXPECT_EQ(index_at({element.left() + 1, element.top() - 1}), std::nullopt);
  EXPECT_EQ(index_at({element.left() + 1, element.bottom()}), std::nullopt);
}

TEST(TextInputClient, BeforeTheFirstPaintOnlyTheSelectionIsKnown) {
  ui::App app;
  // Never shown, so this field has no layout or bounds; the host only supplies a window to pass
  // in.
  auto field =
      app.new_entity<TextInput>([](ui::Context<TextInput>& cx) { return TextInput::create("", false, cx); });
  Field host(app);  // a window to call through; `field` itself is shown nowhere
  host.window();
  field.update(app, [&](TextInput& f, ui::Context<TextInput>& cx) {
    ui::Window& w = host.window();
    // The selection needs no layout and answers {0,0}, while bounds and character lookup return
    // nothing.
    EXPECT_EQ(f.selected_text_range(w, cx), (ui::Utf16Selection{{0, 0}, false}));
    EXPECT_EQ(f.bounds_for_range(Utf16Range{0, 0}, ui::Bounds{{0, 0}, {100, 22}}, w, cx), std::nullopt);
    EXPECT_EQ(f.character_index_for_point({1, 1}, w, cx), std::nullopt);
  });
}

}  // namespace
