/*
 * Brings up the tracker's one window. When the controller holds a window that still activates,
 * that window is raised. Otherwise a new window opens on the controller and is stored in it.
 */
#include "app/views/window.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <string>

#include "backend/bundle.hpp"
#include "ui/window.hpp"

namespace kelozarne::app {

void show_window(const ui::Entity<TrackerApp>& app, ui::App& cx) {
  if (const auto& window = app.read(cx).window) {
    // A closed window is no error here: a new one takes its place.
    if (window->activate()) {
      cx.activate();
      return;
    }
  }

  ui::WindowOptions options;
  options.size = {440, 620};
  options.min_size = ui::Size{360, 480};
  options.title = "KeloZarne";
  options.app_id = std::string(DESKTOP_ID);
  auto opened = cx.open_window(options, app);
  if (!opened) {
    fmt::print(stderr, "could not open the KeloZarne window: {}\n", opened.error().message);
    return;
  }
  // Storing the new window in the controller lets a later call activate it rather than open
  // another; the email field asks for focus only while signed out.
  app.update(cx, [&](TrackerApp& self, TrackerApp::Cx& cx) {
    self.window = *opened;
    self.focus_email = self.auth.is<Auth::SignedOut>();
    cx.notify();
  });
  cx.activate();
}

}  // namespace kelozarne::app
