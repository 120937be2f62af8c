/*
 * Checks that a new field starts empty with a focus handle of its own and that reset clears text,
 * selection, composition, the painted layout and drag state while keeping placeholder, mask and
 * focus handle. It also checks that each text-input action name builds from arbitrary JSON and
 * that each clone compares equal.
 */
#include <gtest/gtest.h>

#include "field_fixture.hpp"
#include "ui/action.hpp"

namespace {

using namespace input_test;
using kelozarne::input::Range;

TEST(TextInputCreate, StartsEmptyWithItsOwnFocusAndResetKeepsPlaceholderAndMask) {
  ui::App app;
  Field email(app, false, "you@example.com");
  Field password(app, true, "");
  EXPECT_EQ(email->content, "");
  EXPECT_EQ(email->placeholder, "you@example.com");
  EXPECT_FALSE(email->masked);
  EXPECT_TRUE(password->masked);
  EXPECT_NE(email->focus_handle, password->focus_handle);
  EXPECT_EQ(email->selected_range, (Range{0, 0}));
  EXPECT_FALSE(email->marked_range);

  password.focus();
  // Typing, a shift-selection, a composition and a hand-set is_selecting give reset something to
  // clear in every field it touches.
  sim::type_text(password.window(), "s3cr\xC3\xA9t");
  password.key("shift-left");
  password.update([&](TextInput& f, ui::Context<TextInput>& cx) {
    f.replace_and_mark_text_in_range(std::nullopt, "x", std::nullopt, password.window(), cx);
    f.is_selecting = true;
  });
  // The layout exists only after a painted frame, so this makes the later check that reset drops
  // it meaningful.
  ASSERT_TRUE(password->last_layout);
  ui::FocusHandle handle = password->focus_handle;
  password.update([](TextInput& f, ui::Context<TextInput>&) { f.reset(); });
  EXPECT_EQ(password->content, "");
  EXPECT_EQ(password->selected_range, (Range{0, 0}));
  EXPECT_FALSE(password->selection_reversed);
  EXPECT_FALSE(password->marked_range);
  EXPECT_FALSE(password->last_layout);
  EXPECT_FALSE(password->last_bounds);
  EXPECT_FALSE(password->is_selecting);
  EXPECT_TRUE(password->masked);
  EXPECT_EQ(password->placeholder, "");
  EXPECT_EQ(password->focus_handle, handle);
}

TEST(TextInputActions, AreRegisteredUnderTheirNamesAndBuildFromAnyJson) {
  for (std::string_view name :
       {"text_input::Backspace", "text_input::Delete", "text_input::Left", "text_input::Right",
        "text_input::SelectLeft", "text_input::SelectRight", "text_input::SelectAll", "text_input::Home",
        "text_input::End", "text_input::ShowCharacterPalette", "text_input::Paste", "text_input::Cut",
        "text_input::Copy"}) {
    // A payload with an unrelated key must still build the action.
    auto action = ui::build_action(name, "{\"whatever\": [1, 2]}");
    ASSERT_TRUE(action) << name;
    EXPECT_EQ((*action)->name(), name);
    EXPECT_TRUE((*action)->equals(*(*action)->clone()));
  }
}

}  // namespace
