#pragma once

#include <QMetaObject>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "ui/app.hpp"
#include "ui/text.hpp"
#include "ui/window.hpp"

namespace ui {

struct App::Impl {
  explicit Impl(App& a) : app(a) {}

  Window* find_window(unsigned long long id) const;
  // Removes the window (destroyed on a later turn, so a handler inside it may finish) and runs the
  // window-closed handlers.
  void close_window(unsigned long long id);
  void flush_deferred();
  // Runs the application-wide handlers of `action`; returns whether one ran.
  bool dispatch_global(const Action& action);
  // Draws the windows whose next frame is due.
  void draw_due_frames();

  App& app;
  unsigned long long next_entity = 1;
  unsigned long long next_focus = 1;
  unsigned long long next_window = 1;
  std::vector<std::unique_ptr<Window>> windows;
  unsigned long long active_window = 0;
  std::vector<KeyBinding> bindings;
  std::function<void(App&)> reopen;
  std::vector<std::function<void(App&)>> window_closed;
  std::function<void(std::string_view)> url_opener;
  int update_depth = 0;
  std::vector<std::function<void(App&)>> deferred;
  bool quit = false;
  int bells = 0;
  TextSystem text_system;
  QMetaObject::Connection before_wait;  // draw_due_frames as the event loop is about to wait
  // Calls posted to the event loop check this first: the App may be gone when they run.
  std::shared_ptr<int> alive = std::make_shared<int>(0);
};

}  // namespace ui
