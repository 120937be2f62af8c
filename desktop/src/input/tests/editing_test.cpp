/*
 * Tests the key actions and clipboard handling by sending keystrokes to a focused field. Each test
 * checks the bytes of `content`, the byte selection, selection_reversed and how often the bell
 * rang. Grapheme cases use clusters of several code points, so caret motion and deletion are seen
 * to step over whole clusters. A final test writes `content` directly, as an owner would, and
 * checks that typed text still lands.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "field_fixture.hpp"

namespace {

using namespace input_test;

// One three-byte cluster: a letter followed by a combining mark.
const std::string e_acute = "e\xCC\x81";
// Eight bytes that the tests below treat as a single cluster.
const std::string flag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
// Eleven bytes that the tests below treat as a single cluster.
const std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";

class Editing : public ::testing::Test {
 protected:
  // Each test of the fixture starts with the field focused, since keys reach it only then.
  Editing() { field.focus(); }
  ui::App app;
  Field field{app};
};

TEST_F(Editing, AnEmptyFieldRingsTheBellForBackspaceAndDeleteAndKeepsTheCaretAtZero) {
  // In empty text both boundaries equal the caret, so Backspace and Delete each ring the bell once
  // and change nothing.
  field.key("backspace");
  field.key("delete");
  EXPECT_EQ(app.bells_played(), 2);
  // The motion keys are handled, as key reports true, but have nowhere to go, and none rings the
  // bell.
  for (const char* stroke : {"left", "right", "home", "end", "ctrl-a"}) {
    EXPECT_TRUE(field.key(stroke)) << stroke;
    EXPECT_EQ(field->selected_range, (Range{0, 0})) << stroke;
  }
  EXPECT_EQ(field->content, "");
  EXPECT_EQ(app.bells_played(), 2);
}

TEST_F(Editing, BellOnlyAtTheEdgeTheKeyDeletesTowards) {
  field.set("ab", {0, 0});
  // At caret 0 Backspace has nothing before it and rings; Delete then removes "a".
  field.key("backspace");
  EXPECT_EQ(app.bells_played(), 1);
  field.key("delete");
  EXPECT_EQ(field->content, "b");
  field.key("end");
  // At the end Delete has nothing after it and rings a second time.
  field.key("delete");
  EXPECT_EQ(app.bells_played(), 2);
  EXPECT_EQ(field->content, "b");
}

struct KeySequence {
  std::string name;
  std::string text;
  Range start;
  bool reversed;
  std::vector<std::string> keys;
  std::string content;
  Range selection;
  bool reversed_after;
  friend void PrintTo(const KeySequence& s, std::ostream* os) { *os << s.name; }
};

class KeySequences : public Editing, public ::testing::WithParamInterface<KeySequence> {};

TEST_P(KeySequences, LeaveTheTextAndSelection) {
  const KeySequence& s = GetParam();
  field.set(s.text, s.start, s.reversed);
  for (const std::string& k : s.keys)
    EXPECT_TRUE(field.key(k)) << k;
  EXPECT_EQ(field->content, s.content);
  EXPECT_EQ(field->selected_range, s.selection);
  EXPECT_EQ(field->selection_reversed, s.reversed_after);
  // No sequence here is meant to ring the bell.
  EXPECT_EQ(app.bells_played(), 0);
}

// Shift-left twice from {3,3} gives {2,3} then {1,3}, reversed since the caret is the start.
// Shift-right then moves the start to 2, and back to 3 with the flag still set. From {1,2}
// reversed, shift-right gives {2,2}, and moving the start to 3 crosses the anchor, swapping to
// {2,3} not reversed. Backspace at 12 after "x" selects back to 1 and flips the flag, which
// survives the deletion.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeySequences,
    ::testing::Values(
        KeySequence{"ShiftLeftTwiceThenBack",
                    "abc",
                    {3, 3},
                    false,
                    {"shift-left", "shift-left"},
                    "abc",
                    {1, 3},
                    true},
        KeySequence{"ShiftRightShrinksFromTheCaretSide",
                    "abc",
                    {3, 3},
                    false,
                    {"shift-left", "shift-left", "shift-right"},
                    "abc",
                    {2, 3},
                    true},
        KeySequence{"ShiftRightBackToAPlainCaret",
                    "abc",
                    {3, 3},
                    false,
                    {"shift-left", "shift-left", "shift-right", "shift-right"},
                    "abc",
                    {3, 3},
                    true},
        KeySequence{"ShiftRightCrossesTheAnchor",
                    "abc",
                    {1, 2},
                    true,
                    {"shift-right", "shift-right"},
                    "abc",
                    {2, 3},
                    false},
        KeySequence{"LeftCollapsesToTheStart", "abcd", {1, 3}, false, {"left"}, "abcd", {1, 1}, false},
        KeySequence{"RightCollapsesToTheEnd", "abcd", {1, 3}, true, {"right"}, "abcd", {3, 3}, true},
        KeySequence{"SelectAll", "hello", {2, 2}, false, {"ctrl-a"}, "hello", {0, 5}, false},
        KeySequence{"SelectAllWhileReversed", "hello", {1, 2}, true, {"ctrl-a"}, "hello", {0, 5}, false},
        KeySequence{"HomeAndEnd", "hello", {1, 4}, false, {"home"}, "hello", {0, 0}, false},
        KeySequence{"EndFromASelection", "hello", {1, 4}, false, {"end"}, "hello", {5, 5}, false},
        KeySequence{
            "BackspaceDeletesTheSelection", "hello", {1, 4}, false, {"backspace"}, "ho", {1, 1}, false},
        KeySequence{"DeleteDeletesTheSelection", "hello", {1, 4}, true, {"delete"}, "ho", {1, 1}, true},
        KeySequence{"LeftOverACombiningMark",
                    "a" + e_acute + "b",
                    {4, 4},
                    false,
                    {"left"},
                    "a" + e_acute + "b",
                    {1, 1},
                    false},
        KeySequence{"RightOverAFlag", flag + "x", {0, 0}, false, {"right"}, flag + "x", {8, 8}, false},
        KeySequence{
            "BackspaceAnEmojiSequence", "x" + family, {12, 12}, false, {"backspace"}, "x", {1, 1}, true},
        KeySequence{
            "DeleteACombiningMarkCluster", e_acute + "z", {0, 0}, false, {"delete"}, "z", {0, 0}, false},
        KeySequence{
            "DeleteAFlagInTheMiddle", "a" + flag + "b", {1, 1}, false, {"delete"}, "ab", {1, 1}, false},
        KeySequence{"ShiftRightOverAnEmojiSequence",
                    family + "!",
                    {0, 0},
                    false,
                    {"shift-right"},
                    family + "!",
                    {0, 11},
                    false}),
    [](const auto& info) { return info.param.name; });

TEST_F(Editing, PasteTurnsLineFeedsIntoSpacesAndKeepsCarriageReturns) {
  app.write_to_clipboard(ui::ClipboardItem::text("a\nb\r\nc"));
  field.set("[]", {1, 1});
  field.key("ctrl-v");
  // Both line feeds become spaces and the carriage return stays, so six pasted bytes after "[" put
  // the caret at 7.
  EXPECT_EQ(field->content, "[a b\r c]");
  EXPECT_EQ(field->selected_range, (Range{7, 7}));
}

TEST_F(Editing, PasteReplacesTheSelectionOrElseTheLiveComposition) {
  app.write_to_clipboard(ui::ClipboardItem::text("XY"));
  field.set("hello", {1, 4});
  field.key("ctrl-v");
  EXPECT_EQ(field->content, "hXYo");
  EXPECT_EQ(field->selected_range, (Range{3, 3}));

  field.set("ab", {0, 0});
  // The preedit "ka" is marked {0,2}; paste then replaces the mark, not the empty selection, and
  // ends the composition.
  sim::input_method(field.window(), {.preedit = "ka", .cursor = 2});  // composed at the caret
  ASSERT_EQ(field->marked_range, (Range{0, 2}));
  field.key("ctrl-v");
  EXPECT_EQ(field->content, "XYab");
  EXPECT_FALSE(field->marked_range);
  EXPECT_EQ(field->selected_range, (Range{2, 2}));
}

TEST_F(Editing, PasteWithoutClipboardTextDoesNothing) {
  // The clipboard outlives the application object: an earlier test of this process may have filled it.
  app.write_to_clipboard(ui::ClipboardItem{});
  // An empty item reads back as nothing, so paste returns before touching the field and the
  // selection {1,2} survives.
  ASSERT_FALSE(app.read_from_clipboard());
  field.set("abc", {1, 2});
  field.key("ctrl-v");
  EXPECT_EQ(field->content, "abc");
  EXPECT_EQ(field->selected_range, (Range{1, 2}));
}

TEST_F(Editing, CopyAndCutTakeTheSelectionAndNothingWithoutOne) {
  app.write_to_clipboard(ui::ClipboardItem::text("before"));
  field.set("hello", {2, 2});
  // An empty selection makes Copy and Cut both return early, leaving "before" on the clipboard.
  field.key("ctrl-c");
  field.key("ctrl-x");
  EXPECT_EQ(app.read_from_clipboard()->text(), "before");
  EXPECT_EQ(field->content, "hello");

  field.set("hello", {1, 3});
  field.key("ctrl-c");
  EXPECT_EQ(app.read_from_clipboard()->text(), "el");
  EXPECT_EQ(field->content, "hello");

  field.set("hello", {3, 5});
  // Cut writes "lo" first, then removes it, leaving the caret at 3.
  field.key("ctrl-x");
  EXPECT_EQ(app.read_from_clipboard()->text(), "lo");
  EXPECT_EQ(field->content, "hel");
  EXPECT_EQ(field->selected_range, (Range{3, 3}));
}

TEST(MaskedEditing, CopyAndCutLeaveClipboardAndTextAlone) {
  ui::App app;
  Field password(app, true, "");
  password.focus();
  app.write_to_clipboard(ui::ClipboardItem::text("unrelated"));
  sim::type_text(password.window(), "hunter2");
  // Select-all gives {0,7}; copy and cut then return early for the masked field, so text,
  // selection and clipboard stay as they were.
  password.key("ctrl-a");
  password.key("ctrl-c");
  password.key("ctrl-x");
  EXPECT_EQ(app.read_from_clipboard()->text(), "unrelated");
  EXPECT_EQ(password->content, "hunter2");
  EXPECT_EQ(password->selected_range, (Range{0, 7}));
  password.key("ctrl-v");  // paste still works
  // Paste replaces the whole selection with the clipboard text.
  EXPECT_EQ(password->content, "unrelated");
}

TEST_F(Editing, KeysActOnlyWhileTheFieldHoldsTheFocus) {
  field.set("abc");
  field.focus_elsewhere();
  field.key("backspace");
  field.key("home");
  sim::type_text(field.window(), "z");
  // Unfocused, neither keys nor typed text reach the field, so the caret stays at 3, where set
  // left it.
  EXPECT_EQ(field->content, "abc");
  EXPECT_EQ(field->selected_range, (Range{3, 3}));

  field.focus();
  // Typing appends at 3, and Home then Delete removes "a".
  sim::type_text(field.window(), "z");
  field.key("home");
  field.key("delete");
  EXPECT_EQ(field->content, "bcz");
}

TEST_F(Editing, CharacterPaletteLeavesTheFieldAlone) {
  field.set("abc", {1, 2});
  // The palette key is handled by opening the window's palette; content and selection are
  // untouched.
  EXPECT_TRUE(field.key("ctrl-cmd-space"));
  EXPECT_EQ(field->content, "abc");
  EXPECT_EQ(field->selected_range, (Range{1, 2}));
}

}  // namespace

namespace {

TEST(OwnerWrites, ContentShorterThanTheSelectionStillTakesTypedText) {
  ui::App app;
  Field field(app);
  field.focus();
  field.set("abcdef", {2, 6});
  // The direct write leaves the selection {2,6} beyond the two bytes left; edit_target clamps it
  // to {2,2}, so the typed "x" appends and the caret moves to 3.
  field.update([](TextInput& f, ui::Context<TextInput>&) { f.content = "ab"; });
  sim::type_text(field.window(), "x");
  EXPECT_EQ(field->content, "abx");
  EXPECT_EQ(field->selected_range, (Range{3, 3}));
}

}  // namespace
