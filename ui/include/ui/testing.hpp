#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/window.hpp"

// Drives a window the way the platform does: each call builds the real platform event (mouse, key,
// wheel, input method) and delivers it to the window at once. For tests and tools.
namespace ui::testing {

void mouse_down(Window& window, Point at, MouseButton button = MouseButton::Left, Modifiers modifiers = {});
void mouse_up(Window& window, Point at, MouseButton button = MouseButton::Left, Modifiers modifiers = {});
void mouse_move(Window& window, Point at, bool left_held = false);
// Press and release at the same point.
void click(Window& window, Point at, Modifiers modifiers = {});
// Positive `dy` scrolls the content up (towards its end), as a wheel turned towards the user.
void scroll(Window& window, Point at, float dy);
// One key press and release, e.g. "enter", "shift-left", "ctrl-a"; the press carries the text such a
// key types. Returns whether the window took the press.
bool keystroke(Window& window, std::string_view stroke);
// One key press per character, each carrying that character as its text.
void type_text(Window& window, std::string_view text);

// An input-method event: `commit` is inserted, `preedit` becomes the live composition with the
// caret at `cursor` (UTF-16 units into the preedit).
struct InputMethodEvent {
  std::string commit = {};
  std::string preedit = {};
  std::optional<int> cursor = {};
  int replacement_start = 0;
  int replacement_length = 0;
};
void input_method(Window& window, const InputMethodEvent& event);

// What the window answers the input method's queries.
struct InputMethodState {
  bool enabled = false;
  std::string surrounding_text;
  int cursor = 0;
  int anchor = 0;
  std::string selected_text;
  Bounds cursor_rectangle;
  bool hidden_text = false;  // the input method is told the text is a password
};
InputMethodState query_input_method(Window& window);

// ---- what a draw painted ----
// The part of the window (in window units) that its last draw painted again and flushed to the screen:
// all of it after a change of size or of the element tree's shape, nothing when no pixel changed.
Bounds last_painted_area(Window& window);
// How many boxes (fills, borders, quads) the window's last draw painted; not those it found hidden, where
// it painted, under an opaque box painted after them.
int last_painted_boxes(Window& window);
// The last frame painted afresh into a new image, as a whole repaint would; the window keeps its own.
Image repaint_whole(Window& window);
// Resizes the window as the platform does; the window hears of it with the next events.
void resize(Window& window, Size size);

// How many times the layer has laid text out (wrapped it into lines) since the program started.
std::size_t text_layout_count();

// The window's tree rendered and expanded once, not drawn: lets a benchmark time the layout pass alone.
class BuiltFrame {
 public:
  explicit BuiltFrame(Window& window);
  ~BuiltFrame();
  // Lays the frame out afresh (nothing kept from an earlier pass but the shaped text).
  void layout();
  std::size_t element_count() const;

 private:
  Window& window_;
  std::unique_ptr<struct BuiltFrameState> state_;
};

}  // namespace ui::testing
