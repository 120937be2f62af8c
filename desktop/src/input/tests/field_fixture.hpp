#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fonts.hpp"
#include "input/text_input.hpp"
#include "scene.hpp"
#include "ui/testing.hpp"

// One text field in a real (offscreen) window, with a second focusable box beside it, the field's key
// bindings installed and the bundled font registered.
namespace input_test {

namespace sim = ui::testing;
using kelozarne::input::Range;
using kelozarne::input::TextInput;

class Field {
 public:
  explicit Field(ui::App& app, bool masked = false, std::string_view placeholder = "you@example.com")
      : app_(app) {
    ui_test::load_plex(app);
    kelozarne::input::bind_keys(app);
    other_ = app.focus_handle();
    field_ = app.new_entity<TextInput>(
        [&](ui::Context<TextInput>& cx) { return TextInput::create(placeholder, masked, cx); });
    scene_.emplace(
        app,
        [this](ui::Window&, ui::Context<ui_test::Scene>&) {
          return ui::div()
              .font_family("IBM Plex Sans")
              .text_color(ui::rgb(0x1B2A22))
              .p(ui::px(10))
              .child(ui::div().id("field").w(ui::px(300)).child(field_))
              .child(ui::div().id("elsewhere").h(ui::px(30)).track_focus(other_));
        },
        ui::Size{400, 200});
  }

  ui::Window& window() { return scene_->window(); }
  ui::Entity<TextInput>& entity() { return field_; }
  const TextInput& operator*() { return field_.read(app_); }
  const TextInput* operator->() { return &field_.read(app_); }
  ui::Bounds bounds(const char* id) { return scene_->bounds(id); }

  // Focuses the field with a press in its box, as a user would, and draws the next frame.
  void focus() {
    ui::Bounds b = bounds("field");
    sim::click(window(), {b.right() - 2, b.center().y});
    window().draw();
  }
  void focus_elsewhere() {
    sim::click(window(), bounds("elsewhere").center());
    window().draw();
  }
  // Puts the text and the selection in place directly; the next frame is drawn.
  void set(std::string_view text, Range selection, bool reversed = false) {
    field_.update(app_, [&](TextInput& f, ui::Context<TextInput>& cx) {
      f.content = std::string(text);
      f.selected_range = selection;
      f.selection_reversed = reversed;
      f.marked_range.reset();
      cx.notify();
    });
    window().draw();
  }
  void set(std::string_view text) { set(text, {text.size(), text.size()}); }
  bool key(std::string_view stroke) {
    bool taken = sim::keystroke(window(), stroke);
    window().draw();
    return taken;
  }
  template <class F>
  decltype(auto) update(F&& fn) {
    return field_.update(app_, std::forward<F>(fn));
  }
  // Runs `fn(TextInput&, ui::Window&, ui::Context<TextInput>&)` in an update of the field, as the
  // window does for the platform's text-input calls.
  template <class F>
  decltype(auto) with(F&& fn) {
    ui::Window& w = window();
    return field_.update(app_, [&](TextInput& f, ui::Context<TextInput>& cx) { return fn(f, w, cx); });
  }
  // The window x of a content offset in the last painted line.
  float x_of(std::uint64_t offset) {
    const TextInput& f = field_.read(app_);
    return f.last_bounds->left() + f.last_layout->x_for_index(f.display_offset(offset));
  }
  float line_y() { return field_.read(app_).last_bounds->center().y; }

 private:
  ui::App& app_;
  ui::FocusHandle other_;
  ui::Entity<TextInput> field_;
  std::optional<ui_test::SceneWindow> scene_;
};

}  // namespace input_test
