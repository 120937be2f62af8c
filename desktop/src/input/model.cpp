/*
 * Keeps the field's model: byte offsets into the UTF-8 `content`, the selection with its
 * direction, and the optional composition range. Caret motion follows extended grapheme clusters
 * found with utf8proc. Masked text is shown as one bullet per code point, with offsets mapped
 * between the two. Every edit goes through edit_target and replace_text_in_range, which clamp
 * stale ranges and notify the context.
 */
#include <utf8proc.h>

#include <algorithm>
#include <string>
#include <utility>

#include "input/text_input.hpp"
#include "input/utf8.hpp"

namespace kelozarne::input {

namespace {

constexpr std::string_view bullet = "\xE2\x80\xA2";  // U+2022

// Calls `fn(start)` for the start of every extended grapheme cluster of `text`, in order, until it
// returns false.
template <class F>
void for_each_cluster_start(std::string_view text, F&& fn) {
  // The break test needs the preceding code point and carries `state` from one call to the next;
  // the first code point always opens a cluster, and empty text calls `fn` not at all.
  utf8proc_int32_t state = 0;
  utf8proc_int32_t previous = -1;
  for (std::size_t at = 0; at < text.size();) {
    utf8::Char c = utf8::decode(text, at);
    if (previous < 0 || utf8proc_grapheme_break_stateful(previous, c.code_point, &state)) {
      if (!fn(at))
        return;
    }
    previous = c.code_point;
    at += c.size;
  }
}

}  // namespace

std::uint64_t TextInput::cursor_offset() const {
  // The caret is the end that moves: the start when the selection is reversed, otherwise the end.
  return selection_reversed ? selected_range.start : selected_range.end;
}

std::string TextInput::display_text() const {
  if (content.empty())
    return placeholder;
  if (!masked)
    return content;
  std::string bullets;
  // One bullet per code point, not per cluster or byte, so display offsets are bullet.size() times
  // a count of code points.
  for (std::size_t at = 0; at < content.size(); at += utf8::decode(content, at).size)
    bullets += bullet;
  return bullets;
}

std::uint64_t TextInput::display_offset(std::uint64_t offset) const {
  if (!masked)
    return offset;
  return bullet.size() * utf8::chars_before(content, offset);
}

std::uint64_t TextInput::content_offset(std::uint64_t display) const {
  if (!masked)
    return display;
  // Each bullet takes three bytes, and an offset inside a bullet rounds down: display 4 in masked
  // "abc" skips one character and gives 1.
  std::uint64_t skip = display / bullet.size();
  std::size_t at = 0;
  for (; at < content.size() && skip > 0; --skip)
    at += utf8::decode(content, at).size;
  return at;
}

std::uint64_t TextInput::next_boundary(std::uint64_t offset) const {
  // Falls back to the end of the text when no cluster starts after `offset`.
  std::uint64_t found = content.size();
  for_each_cluster_start(content, [&](std::size_t start) {
    if (start > offset) {
      found = start;
      return false;
    }
    return true;
  });
  return found;
}

std::uint64_t TextInput::previous_boundary(std::uint64_t offset) const {
  // Stays 0 when no cluster starts before `offset`, which makes Backspace at the start ring the
  // bell. For "a", a letter with a combining mark, and "b", clusters start at 0, 1 and 4, so
  // offset 4 gives 1.
  std::uint64_t found = 0;
  for_each_cluster_start(content, [&](std::size_t start) {
    if (start >= offset)
      return false;
    found = start;
    return true;
  });
  return found;
}

std::uint64_t TextInput::offset_to_utf16(std::uint64_t offset) const {
  return utf8::utf16_before(content, offset);
}

Range TextInput::range_from_utf16(const ui::Utf16Range& range) const {
  std::uint64_t a = utf8::offset_from_utf16(content, range.start);
  std::uint64_t b = utf8::offset_from_utf16(content, range.end);
  return {std::min(a, b), std::max(a, b)};
}

std::uint64_t TextInput::index_for_mouse_position(ui::Point position) const {
  if (content.empty() || !last_bounds || !last_layout)
    return 0;
  // A point above the line gives the start and one below gives the end, so a drag past either edge
  // selects to that extreme.
  if (position.y < last_bounds->top())
    return 0;
  if (position.y > last_bounds->bottom())
    return content.size();
  // The line may have been painted for older content: its index can lie past the end of today's text or
  // inside one of its characters.
  return utf8::char_start(content,
                          content_offset(last_layout->closest_index_for_x(position.x - last_bounds->left())));
}

void TextInput::move_to(std::uint64_t offset, ui::Context<TextInput>& cx) {
  // Collapses to a caret but keeps selection_reversed, which then decides which end a later
  // select_to moves.
  selected_range = {offset, offset};
  cx.notify();
}

void TextInput::select_to(std::uint64_t offset, ui::Context<TextInput>& cx) {
  if (selection_reversed)
    selected_range.start = offset;
  else
    selected_range.end = offset;
  // When the caret end crosses the anchor the ends swap and the direction flips: {3,3} not
  // reversed, selecting to 2, becomes {2,3} reversed.
  if (selected_range.end < selected_range.start) {
    std::swap(selected_range.start, selected_range.end);
    selection_reversed = !selection_reversed;
  }
  cx.notify();
}

Range TextInput::edit_target(std::optional<ui::Utf16Range> range) const {
  if (range)
    return range_from_utf16(*range);
  // A live composition takes precedence over the selection.
  Range target = marked_range.value_or(selected_range);
  // An owner that wrote `content` directly may have left the selection past its end.
  target.end = std::min<std::uint64_t>(target.end, content.size());
  target.start = std::min(target.start, target.end);
  return target;
}

void TextInput::replace_text_in_range(std::optional<ui::Utf16Range> range, std::string_view text, ui::Window&,
                                      ui::Context<TextInput>& cx) {
  Range target = edit_target(range);
  content.replace(target.start, target.end - target.start, text);
  // The caret lands after the inserted bytes; the direction flag is left as it was.
  std::uint64_t caret = target.start + text.size();
  selected_range = {caret, caret};
  marked_range.reset();
  cx.notify();
}

}  // namespace kelozarne::input
