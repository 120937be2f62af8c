#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "input/actions.hpp"
#include "ui/app.hpp"
#include "ui/element.hpp"
#include "ui/input.hpp"
#include "ui/text.hpp"
#include "ui/window.hpp"

// A single-line editable text field: an entity drawn as a view.
//
//   auto email = app.new_entity<TextInput>([](ui::Context<TextInput>& cx) {
//     return TextInput::create("you@example.com", false, cx);
//   });
//   ... email.read(app).content ...
//
// The field sends no events: every change re-renders it, and its owner reads `content` when it needs
// the text. Every offset the field holds is a byte offset into the UTF-8 `content`; only the platform's
// text-input client speaks UTF-16 code units, converted at its border. All operations run on the UI
// thread inside an update of the field's entity.
namespace kelozarne::input {

// Two byte offsets, start <= end. An empty range is a plain caret.
struct Range {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool empty() const { return start == end; }
  friend bool operator==(const Range&, const Range&) = default;
};

class TextInput {
 public:
  // ---- the field's state ----
  ui::FocusHandle focus_handle;
  std::string content;
  std::string placeholder;  // shown while `content` is empty
  Range selected_range;
  bool selection_reversed = false;    // the caret is at the selection's start
  std::optional<Range> marked_range;  // the live input-method composition
  // The display line shaped in the last frame and where it was drawn: written by the view in every
  // paint, read by the hit tests.
  std::optional<ui::ShapedLine> last_layout;
  std::optional<ui::Bounds> last_bounds;
  bool is_selecting = false;  // a left-button drag selection runs
  bool masked = false;        // password: bullets on screen, nothing copied or cut

  // ---- creation and reset ----
  // An empty field with its own focus handle. `masked` is fixed for the field's life.
  static TextInput create(std::string_view placeholder, bool masked, ui::Context<TextInput>& cx);
  // Empties the field: no text, caret at 0, no composition, no drag, nothing painted. Keeps the
  // placeholder, the masked flag and the focus handle. Does not re-render; the caller does.
  void reset();

  // ---- derived values ----
  // The caret: the selection's start when reversed, else its end.
  std::uint64_t cursor_offset() const;
  // What the view shapes: the placeholder when empty, one bullet per character when masked, else the
  // text itself.
  std::string display_text() const;
  // The display offset of content offset `offset` (3 bytes per bullet in a non-empty masked field).
  std::uint64_t display_offset(std::uint64_t offset) const;
  // The content offset of display offset `display`.
  std::uint64_t content_offset(std::uint64_t display) const;

  // ---- offsets ----
  // Grapheme stepping over extended grapheme clusters: the start of the first cluster after `offset`
  // (the text's length when none is), and of the last cluster before it (0 when none is).
  std::uint64_t next_boundary(std::uint64_t offset) const;
  std::uint64_t previous_boundary(std::uint64_t offset) const;
  // UTF-16 code units of the characters that start before `offset`.
  std::uint64_t offset_to_utf16(std::uint64_t offset) const;
  // Each end becomes the byte offset of the first character starting at or after it (the text's
  // length past the end); an end inside a surrogate pair moves to the end of that character. A
  // reversed range is put in order.
  Range range_from_utf16(const ui::Utf16Range& range) const;
  // The content offset under a window point, against the last painted frame: 0 above the line or before
  // the first paint, the text's length below it.
  std::uint64_t index_for_mouse_position(ui::Point position) const;

  // ---- selection and the one edit primitive; each re-renders ----
  void move_to(std::uint64_t offset, ui::Context<TextInput>& cx);
  void select_to(std::uint64_t offset, ui::Context<TextInput>& cx);
  // Replaces `range` (UTF-16) or, without one, the composition or else the selection, by `text`; the
  // caret ends after the inserted text and the composition ends.
  void replace_text_in_range(std::optional<ui::Utf16Range> range, std::string_view text, ui::Window& window,
                             ui::Context<TextInput>& cx);

  // ---- action handlers (bound by `bind_keys`, attached by the view) ----
  void backspace(const Backspace&, ui::Window& window, ui::Context<TextInput>& cx);
  void delete_(const Delete&, ui::Window& window, ui::Context<TextInput>& cx);
  void left(const Left&, ui::Window& window, ui::Context<TextInput>& cx);
  void right(const Right&, ui::Window& window, ui::Context<TextInput>& cx);
  void select_left(const SelectLeft&, ui::Window& window, ui::Context<TextInput>& cx);
  void select_right(const SelectRight&, ui::Window& window, ui::Context<TextInput>& cx);
  void select_all(const SelectAll&, ui::Window& window, ui::Context<TextInput>& cx);
  void home(const Home&, ui::Window& window, ui::Context<TextInput>& cx);
  void end(const End&, ui::Window& window, ui::Context<TextInput>& cx);
  void show_character_palette(const ShowCharacterPalette&, ui::Window& window, ui::Context<TextInput>& cx);
  void paste(const Paste&, ui::Window& window, ui::Context<TextInput>& cx);
  void copy(const Copy&, ui::Window& window, ui::Context<TextInput>& cx);
  void cut(const Cut&, ui::Window& window, ui::Context<TextInput>& cx);

  // ---- mouse handlers (left button only; attached by the view) ----
  void on_mouse_down(const ui::MouseDownEvent& event, ui::Window& window, ui::Context<TextInput>& cx);
  // Called only for moves over the field's box.
  void on_mouse_move(const ui::MouseMoveEvent& event, ui::Window& window, ui::Context<TextInput>& cx);
  // Called for a release over the field and for one anywhere outside it.
  void on_mouse_up(const ui::MouseUpEvent& event, ui::Window& window, ui::Context<TextInput>& cx);

  // ---- the platform's text-input client (through ui::EntityInputHandler); ranges in UTF-16 code
  // units of `content`, the real text also in a masked field ----
  std::optional<ui::Utf16Selection> selected_text_range(ui::Window& window, ui::Context<TextInput>& cx);
  std::optional<ui::Utf16Range> marked_text_range(ui::Window& window, ui::Context<TextInput>& cx);
  // The text of `range` widened to whole characters and cut to the text; `adjusted` gets that range.
  std::optional<std::string> text_for_range(ui::Utf16Range range, ui::Utf16Range& adjusted,
                                            ui::Window& window, ui::Context<TextInput>& cx);
  // As `replace_text_in_range`, but the inserted text becomes the composition (none when empty) and
  // `selection`, measured in `text`, places the selection inside it.
  void replace_and_mark_text_in_range(std::optional<ui::Utf16Range> range, std::string_view text,
                                      std::optional<ui::Utf16Range> selection, ui::Window& window,
                                      ui::Context<TextInput>& cx);
  // Ends the composition, keeping its text; no re-render.
  void unmark_text(ui::Window& window, ui::Context<TextInput>& cx);
  // Where `range` is drawn inside the element bounds `element`; none before the first paint.
  std::optional<ui::Bounds> bounds_for_range(ui::Utf16Range range, const ui::Bounds& element,
                                             ui::Window& window, ui::Context<TextInput>& cx);
  // The UTF-16 index of the character under a window point; none outside the painted line.
  std::optional<std::size_t> character_index_for_point(ui::Point point, ui::Window& window,
                                                       ui::Context<TextInput>& cx);

  // ---- the view ----
  ui::AnyElement render(ui::Window& window, ui::Context<TextInput>& cx);

 private:
  // What an edit replaces: `range` (UTF-16) when given, else the composition, else the selection.
  Range edit_target(std::optional<ui::Utf16Range> range) const;
  // Backspace and Delete: the selection, else the text between the caret and `boundary`; the bell when
  // there is nothing to delete.
  void erase_to(std::uint64_t boundary, ui::Window& window, ui::Context<TextInput>& cx);
};

// Installs the field's 13 key bindings in the "TextInput" key context. Called once at start-up.
void bind_keys(ui::App& app);

}  // namespace kelozarne::input
