#include "shell/launch.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/actions.hpp"
#include "app/views/window.hpp"
#include "assets/assets.hpp"
#include "input/text_input.hpp"
#include "tray/tray.hpp"
#include "ui/text.hpp"

namespace kelozarne::shell {

using app::TrackerApp;

namespace {

void register_fonts(ui::App& app) {
  auto added = app.text_system().add_fonts({assets::plex_sans_regular(), assets::plex_sans_semibold()});
  if (!added) {
    // The program's own data is broken: nothing would draw as designed.
    fmt::print(stderr, "load bundled fonts: {}\n", added.error().message);
    std::abort();
  }
}

void install_keys(ui::App& app) {
  input::bind_keys(app);
  std::vector<ui::KeyBinding> bindings;
  bindings.push_back(ui::KeyBinding::create("enter", app::Submit{}, std::string(app::sign_in_context)));
  bindings.push_back(ui::KeyBinding::create("tab", app::NextField{}, std::string(app::sign_in_context)));
  bindings.push_back(ui::KeyBinding::create(fmt::format("{}-q", ui::command_modifier), Quit{}));
  app.bind_keys(std::move(bindings));
  // Nothing is flushed or saved on the way out.
  app.on_action<Quit>([](const Quit&, ui::App& app) { app.quit(); });
}

// Hands each command from the status-bar menu to the controller, one at a time and in order; ends
// once every sender is gone.
void start_command_loop(ui::Entity<TrackerApp> tracker, ui::Receiver<tray::Command> commands, ui::App& app) {
  app.spawn([tracker = std::move(tracker), commands = std::move(commands)](ui::App& app) mutable -> ui::Task {
       while (auto command = co_await commands.recv())
         tracker.update(app, [&](TrackerApp& self, TrackerApp::Cx& cx) { self.command(*command, cx); });
     })
      .detach();
}

}  // namespace

void install_reopen(ui::App& app) {
  app.on_reopen([](ui::App& app) {
    if (auto* tracker = app.try_global<Tracker>())
      app::show_window(tracker->app, app);
  });
}

std::optional<InstanceListener> listen_for_reopen(ui::App& app,
                                                  const std::optional<std::string>& socket_path) {
  if (!socket_path)
    return std::nullopt;
  auto [requests, received] = ui::channel<char>();
  auto listener =
      InstanceListener::listen(*socket_path, [requests = std::move(requests)] { requests.send(0); });
  if (!listener)
    return std::nullopt;
  app.spawn([received = std::move(received)](ui::App& app) mutable -> ui::Task {
       while (co_await received.recv())
         app.reopen();
     })
      .detach();
  return std::move(*listener);
}

void start_tray(ui::Entity<TrackerApp> tracker, ui::Sender<tray::Command> commands, ui::App& app) {
  auto created = tray::Tray::create(std::move(commands));
  if (!created) {
    fmt::print(stderr, "tray icon unavailable: {}\n", created.error().text());
    return;
  }
  tracker.update(app, [&](TrackerApp& self, TrackerApp::Cx&) {
    self.tray = std::make_shared<tray::Tray>(std::move(*created));
    self.sync_tray();
  });
}

void launch(ui::App& app, std::string base_url, app::Environment environment) {
  register_fonts(app);
  install_keys(app);
  auto tracker = app.new_entity<TrackerApp>([&](TrackerApp::Cx& cx) {
    return TrackerApp::create(std::move(base_url), cx, std::move(environment));
  });
  app::show_window(tracker, app);
  auto [sender, receiver] = ui::channel<tray::Command>();
  start_command_loop(tracker, std::move(receiver), app);
  start_tray(tracker, std::move(sender), app);
  // With a status-bar item that a tray host shows the application runs on without a window; without
  // one, the last window closing is the end. A host may start or stop at any time, so it is asked now.
  app.on_window_closed([tracker](ui::App& app) {
    const auto& tray = tracker.read(app).tray;
    if (app.windows().empty() && !(tray && tray->shown()))
      app.quit();
  });
  app.set_global(Tracker{tracker});
}

}  // namespace kelozarne::shell
