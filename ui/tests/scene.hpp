/*
 * Opens a test window whose root view is a Scene entity that calls a builder given by the test and
 * counts its renders. SceneWindow draws the first frame in its constructor, so bounds and
 * snapshots can be read at once.
 */
#pragma once

#include <functional>

#include "ui/testing.hpp"
#include "ui/window.hpp"

// A window whose root view builds whatever tree the test gives it.
namespace ui_test {

struct Scene {
  std::function<ui::AnyElement(ui::Window&, ui::Context<Scene>&)> build;
  // Incremented by every render, so a test can compare the count before and after a change.
  int renders = 0;
  ui::AnyElement render(ui::Window& window, ui::Context<Scene>& cx) {
    ++renders;
    return build(window, cx);
  }
};

class SceneWindow {
 public:
  template <class F>
  SceneWindow(ui::App& app, F&& build, ui::Size size = {400, 300}) : app_(app) {
    scene_ = app.new_entity<Scene>([&](ui::Context<Scene>&) {
      return Scene{[build = std::forward<F>(build)](ui::Window& w, ui::Context<Scene>& cx) -> ui::AnyElement {
        return build(w, cx);
      }};
    });
    ui::WindowOptions options;
    options.size = size;
    options.title = "test";
    handle_ = *app.open_window(options, scene_);
    // Laying out here lets bounds be queried straight after construction.
    window().draw();
  }
  ui::Window& window() {
    ui::Window* w = nullptr;
    (void)handle_.update([&](ui::Window& win, ui::App&) { w = &win; });
    return *w;
  }
  ui::Entity<Scene>& scene() { return scene_; }
  ui::App& app() { return app_; }
  ui::Bounds bounds(const ui::ElementId& id) {
    // An id that the last frame did not lay out yields (-1, -1, -1 x -1), so an expectation on it
    // fails visibly.
    return window().bounds_of(id).value_or(ui::Bounds{{-1, -1}, {-1, -1}});
  }
  ui::Point center(const ui::ElementId& id) { return bounds(id).center(); }

 private:
  ui::App& app_;
  ui::Entity<Scene> scene_;
  ui::WindowHandle handle_;
};

// The box of a one-line custom element: the whole width, one line high.
inline ui::Style line_box(ui::Window& window) {
  ui::Style s;
  s.width = ui::relative(1);
  s.height = ui::px(window.line_height());
  return s;
}

inline ui::Bounds box(float x, float y, float w, float h) {
  return {{x, y}, {w, h}};
}

}  // namespace ui_test
