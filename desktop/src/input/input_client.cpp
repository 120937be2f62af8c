/*
 * Answers the platform input method's queries and applies its edits. The platform counts in UTF-16
 * units while the field stores UTF-8 byte offsets, so each method converts at the border with
 * offset_to_utf16 and range_from_utf16 and works in bytes inside. The composition is tracked in
 * marked_range. Geometry queries read last_layout and last_bounds and return nothing until a paint
 * has set them.
 */
#include <algorithm>

#include "input/text_input.hpp"
#include "input/utf8.hpp"

// The field as the platform's text-input client. The window calls these through
// ui::EntityInputHandler, each as an update of the field.
namespace kelozarne::input {

std::optional<ui::Utf16Selection> TextInput::selected_text_range(ui::Window&, ui::Context<TextInput>&) {
  return ui::Utf16Selection{{offset_to_utf16(selected_range.start), offset_to_utf16(selected_range.end)},
                            selection_reversed};
}

std::optional<ui::Utf16Range> TextInput::marked_text_range(ui::Window&, ui::Context<TextInput>&) {
  if (!marked_range)
    return std::nullopt;
  return ui::Utf16Range{offset_to_utf16(marked_range->start), offset_to_utf16(marked_range->end)};
}

std::optional<std::string> TextInput::text_for_range(ui::Utf16Range range, ui::Utf16Range& adjusted,
                                                     ui::Window&, ui::Context<TextInput>&) {
  Range r = range_from_utf16(range);
  // The range reported back is the one actually read: a range past the end shrinks to the text,
  // and a unit inside a surrogate pair moves to the end of that character, so {0,2} in "a" plus an
  // emoji answers {0,3}.
  adjusted = {offset_to_utf16(r.start), offset_to_utf16(r.end)};
  return content.substr(r.start, r.end - r.start);
}

void TextInput::replace_and_mark_text_in_range(std::optional<ui::Utf16Range> range, std::string_view text,
                                               std::optional<ui::Utf16Range> selection, ui::Window&,
                                               ui::Context<TextInput>& cx) {
  // With no range, the text replaces the live composition, or the selection if none is live, so
  // each step of a composition overwrites the previous one.
  Range target = edit_target(range);
  content.replace(target.start, target.end - target.start, text);
  // Empty composed text ends the composition.
  if (text.empty())
    marked_range.reset();
  else
    marked_range = Range{target.start, target.start + text.size()};
  // The selection counts UTF-16 units of `text`, not of the field: caret 1 in a three-byte
  // character placed at byte 2 lands at 2+3=5, and a caret past the text is held at its end.
  if (selection) {
    std::uint64_t a = utf8::offset_from_utf16(text, selection->start);
    std::uint64_t b = utf8::offset_from_utf16(text, selection->end);
    selected_range = {target.start + std::min(a, b), target.start + std::max(a, b)};
  } else {
    selected_range = {target.start + text.size(), target.start + text.size()};
  }
  cx.notify();
}

void TextInput::unmark_text(ui::Window&, ui::Context<TextInput>&) {
  marked_range.reset();
}

std::optional<ui::Bounds> TextInput::bounds_for_range(ui::Utf16Range range, const ui::Bounds& element,
                                                      ui::Window&, ui::Context<TextInput>&) {
  if (!last_layout)
    return std::nullopt;
  Range r = range_from_utf16(range);
  // Masked text is laid out as bullets, so byte offsets become display offsets before measuring;
  // the rectangle spans the element's full height.
  float left = last_layout->x_for_index(display_offset(r.start));
  float right = last_layout->x_for_index(display_offset(r.end));
  return ui::Bounds::from_corners({element.left() + left, element.top()},
                                  {element.left() + right, element.bottom()});
}

std::optional<std::size_t> TextInput::character_index_for_point(ui::Point point, ui::Window&,
                                                                ui::Context<TextInput>&) {
  if (!last_bounds || !last_bounds->contains(point) || !last_layout)
    return std::nullopt;
  // Nothing is returned when x lies beyond the laid-out text; a found display index is mapped back
  // to the real text through content_offset.
  auto display = last_layout->index_for_x(point.x - last_bounds->left());
  if (!display)
    return std::nullopt;
  return offset_to_utf16(content_offset(*display));
}

}  // namespace kelozarne::input
