/*
 * Handlers for the field's key actions and mouse events. Each reads or moves the caret and
 * selection through the model helpers (move_to, select_to and the cluster boundary searches). Each
 * changes the text only through replace_text_in_range, which also notifies the context and ends
 * any live composition. Backspace and Delete first widen an empty selection to one grapheme
 * cluster, then replace the selection with nothing. A mouse drag needs on_mouse_down,
 * on_mouse_move and on_mouse_up in that order, sharing the is_selecting flag.
 */
#include <algorithm>
#include <string>

#include "input/text_input.hpp"

namespace kelozarne::input {

void TextInput::left(const Left&, ui::Window&, ui::Context<TextInput>& cx) {
  // With a selection, Left collapses it to its start whichever end holds the caret, and leaves
  // selection_reversed as it was: {1,3} becomes {1,1}.
  if (selected_range.empty())
    move_to(previous_boundary(cursor_offset()), cx);
  else
    move_to(selected_range.start, cx);
}

void TextInput::right(const Right&, ui::Window&, ui::Context<TextInput>& cx) {
  // Likewise Right collapses a selection to its end, so {1,3} reversed becomes {3,3} and stays
  // reversed.
  if (selected_range.empty())
    move_to(next_boundary(cursor_offset()), cx);
  else
    move_to(selected_range.end, cx);
}

void TextInput::select_left(const SelectLeft&, ui::Window&, ui::Context<TextInput>& cx) {
  select_to(previous_boundary(cursor_offset()), cx);
}

void TextInput::select_right(const SelectRight&, ui::Window&, ui::Context<TextInput>& cx) {
  select_to(next_boundary(cursor_offset()), cx);
}

// move_to keeps selection_reversed, so when the flag is set select_to moves the start to the end
// of the text, crosses the anchor at 0, swaps and clears the flag: "hello" reversed at {1,2} ends
// as {0,5}, not reversed.
void TextInput::select_all(const SelectAll&, ui::Window&, ui::Context<TextInput>& cx) {
  move_to(0, cx);
  select_to(content.size(), cx);
}

void TextInput::home(const Home&, ui::Window&, ui::Context<TextInput>& cx) {
  move_to(0, cx);
}

void TextInput::end(const End&, ui::Window&, ui::Context<TextInput>& cx) {
  move_to(content.size(), cx);
}

void TextInput::backspace(const Backspace&, ui::Window& window, ui::Context<TextInput>& cx) {
  erase_to(previous_boundary(cursor_offset()), window, cx);
}

void TextInput::delete_(const Delete&, ui::Window& window, ui::Context<TextInput>& cx) {
  erase_to(next_boundary(cursor_offset()), window, cx);
}

void TextInput::erase_to(std::uint64_t boundary, ui::Window& window, ui::Context<TextInput>& cx) {
  // Without a selection, a boundary equal to the caret means the caret sits at the edge the key
  // deletes towards (offset 0 for Backspace, the end for Delete), so nothing is erased and the
  // bell rings instead.
  if (selected_range.empty()) {
    if (boundary == cursor_offset()) {
      window.play_system_bell();
      return;
    }
    // Widening through select_to can flip the direction: Backspace at 12 after "x" and an 11-byte
    // cluster selects {1,12} reversed, and the flag stays set after the erase.
    select_to(boundary, cx);
  }
  replace_text_in_range(std::nullopt, "", window, cx);
}

void TextInput::show_character_palette(const ShowCharacterPalette&, ui::Window& window,
                                       ui::Context<TextInput>&) {
  window.show_character_palette();
}

void TextInput::paste(const Paste&, ui::Window& window, ui::Context<TextInput>& cx) {
  auto item = cx.app().read_from_clipboard();
  if (!item || !item->text())
    return;
  // A single-line field: line feeds become spaces; carriage returns are kept as typed.
  std::string text = *item->text();
  std::replace(text.begin(), text.end(), '\n', ' ');
  replace_text_in_range(std::nullopt, text, window, cx);
}

void TextInput::copy(const Copy&, ui::Window&, ui::Context<TextInput>& cx) {
  // A masked field never puts its text on the clipboard; with an empty selection the clipboard
  // keeps what it held.
  if (masked || selected_range.empty())
    return;
  // The start is clamped because an owner may have shortened content below the selection; substr
  // itself caps the count at the end of the text.
  const std::uint64_t start = std::min<std::uint64_t>(selected_range.start, content.size());
  cx.app().write_to_clipboard(ui::ClipboardItem::text(content.substr(start, selected_range.end - start)));
}

void TextInput::cut(const Cut&, ui::Window& window, ui::Context<TextInput>& cx) {
  if (masked || selected_range.empty())
    return;
  // Copy runs first, so the clipboard is written before the selection is removed.
  copy(Copy{}, window, cx);
  replace_text_in_range(std::nullopt, "", window, cx);
}

void TextInput::on_mouse_down(const ui::MouseDownEvent& event, ui::Window&, ui::Context<TextInput>& cx) {
  // is_selecting stays true until on_mouse_up, letting on_mouse_move extend the selection begun by
  // this press.
  is_selecting = true;
  std::uint64_t index = index_for_mouse_position(event.position);
  // Shift-click extends the existing selection from its anchor instead of placing a new caret.
  if (event.modifiers.shift)
    select_to(index, cx);
  else
    move_to(index, cx);
}

void TextInput::on_mouse_move(const ui::MouseMoveEvent& event, ui::Window&, ui::Context<TextInput>& cx) {
  if (is_selecting)
    select_to(index_for_mouse_position(event.position), cx);
}

void TextInput::on_mouse_up(const ui::MouseUpEvent&, ui::Window&, ui::Context<TextInput>&) {
  is_selecting = false;
}

}  // namespace kelozarne::input
