// KeloZarne desktop: the time clock of the worker's companies, in a window and the system tray.
#include <fmt/format.h>

#include <cstdio>

#include "app/environment.hpp"
#include "shell/base_url.hpp"
#include "shell/instance.hpp"
#include "shell/launch.hpp"
#include "shell/stop_signals.hpp"
#include "ui/app.hpp"

int main() {
  using namespace kelozarne;
  std::string base_url = shell::base_url_from_environment();
  // Starting the program again while it runs brings the running one forward instead.
  auto socket_path = shell::instance_socket_path();
  if (socket_path) {
    auto handed = shell::ask_running_instance(*socket_path);
    if (!handed) {
      fmt::print(stderr, "starting without hand-off to a running instance: {}\n", handed.error());
      socket_path.reset();
    } else if (*handed) {
      return 0;
    }
  }

  ui::App app;
  // Before the socket appears: whoever sees it may already ask this instance to stop.
  auto stops = shell::StopSignals::install(app);
  if (!stops)
    fmt::print(stderr, "stop signals: {}\n", stops.error());
  shell::install_reopen(app);
  auto listener = shell::listen_for_reopen(app, socket_path);
  return app.run([base_url = std::move(base_url)](ui::App& app) mutable {
    shell::launch(app, std::move(base_url), app::system_environment());
  });
}
