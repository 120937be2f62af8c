#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ui/geometry.hpp"

// The platform's text-input client of a focused element: typed text, input-method compositions and
// the geometry the input method asks for. Ranges and offsets are UTF-16 code units.
namespace ui {

class App;
class Window;
class ClipboardItem;

struct Utf16Range {
  std::size_t start = 0;
  std::size_t end = 0;
  bool empty() const { return start == end; }
  friend bool operator==(const Utf16Range&, const Utf16Range&) = default;
};

struct Utf16Selection {
  Utf16Range range;
  bool reversed = false;  // the caret is at the range's start
  friend bool operator==(const Utf16Selection&, const Utf16Selection&) = default;
};

// What the input method is told about the field. A password is hidden from it: no prediction, no
// learning from what is typed.
enum class TextInputPurpose { Normal, Password };

// Registered with the window in paint (`Window::handle_input`). The operations marked "default" have
// the framework's answer and rarely need overriding.
class InputHandler {
 public:
  virtual ~InputHandler() = default;

  // 1. The selection, always present for an editable element.
  virtual std::optional<Utf16Selection> selected_text_range(Window& window, App& app) = 0;
  // 2. The live composition, if any.
  virtual std::optional<Utf16Range> marked_text_range(Window& window, App& app) = 0;
  // 3. The text of `range`; `adjusted` receives the range actually used.
  virtual std::optional<std::string> text_for_range(Utf16Range range, Utf16Range& adjusted, Window& window,
                                                    App& app) = 0;
  // 4. Replace `range` (none: the composition, else the selection) by `text`.
  virtual void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text, Window& window,
                                     App& app) = 0;
  // 5. The same, marking the inserted text as a composition; `selection` is measured in `text`.
  virtual void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                              std::optional<Utf16Range> selection, Window& window,
                                              App& app) = 0;
  // 6. End the composition, keeping its text.
  virtual void unmark_text(Window& window, App& app) = 0;
  // 7. Default: the item's text, line feeds included, replaces the composition or selection.
  virtual void paste(const ClipboardItem& item, Window& window, App& app);
  // 8. Where `range` is drawn, given the element's bounds.
  virtual std::optional<Bounds> bounds_for_range(Utf16Range range, const Bounds& element, Window& window,
                                                 App& app) = 0;
  // 9. The character under a point of the window.
  virtual std::optional<std::size_t> character_index_for_point(Point point, Window& window, App& app) = 0;
  // 10. Default: ignored.
  virtual void set_selected_range(Utf16Range range, Window& window, App& app) {
    (void)range, (void)window, (void)app;
  }
  // 11. The element's bounds: kept by the window from the last paint (`Window::input_bounds`).
  // 12. Default: not known.
  virtual std::optional<std::size_t> text_length(Window& window, App& app) {
    (void)window, (void)app;
    return std::nullopt;
  }
  // 13. Default: yes.
  virtual bool accent_entry_enabled() { return true; }
  // 14. Default: yes.
  virtual bool accepts_text_input(Window& window, App& app) {
    (void)window, (void)app;
    return true;
  }
  // 15. Default: no restriction.
  virtual std::optional<Utf16Range> editable_range() { return std::nullopt; }
  // 16. Default: yes.
  virtual bool prefers_ime_for_printable_keys() { return true; }
  // 17. Default: the framework's configuration.
  virtual TextInputPurpose input_purpose() { return TextInputPurpose::Normal; }
};

}  // namespace ui
