#pragma once

#include <optional>
#include <string>

#include "app/environment.hpp"
#include "app/tracker_app.hpp"
#include "shell/instance.hpp"
#include "tray/command.hpp"
#include "ui/action.hpp"
#include "ui/app.hpp"
#include "ui/channel.hpp"

namespace kelozarne {

// The application-wide global: holds the one controller for the life of the process. Stored once, as
// the last step of launch; never replaced or removed.
struct Tracker {
  ui::Entity<app::TrackerApp> app;
};

// Quits the application at once, wherever the focus is.
struct Quit : ui::UnitAction<Quit> {
  static constexpr std::string_view action_name = "kelozarne::Quit";
};
inline const ui::RegisterAction<Quit> quit_registered;

}  // namespace kelozarne

// Start-up of the application. UI thread only.
namespace kelozarne::shell {

// Installs the re-open handler: show the global controller's window again, when there is one.
void install_reopen(ui::App& app);
// Makes later starts of the program re-open this one (the handler above runs on the UI thread for
// each); none when instances have no place to meet or listening failed.
std::optional<InstanceListener> listen_for_reopen(ui::App& app,
                                                  const std::optional<std::string>& socket_path);

// The launch callback: registers the bundled fonts (a failure stops the program), installs the key
// bindings and the `Quit` handler, creates the controller and shows its window, starts the command
// loop and the status-bar item, installs the rule that quits when the last window closes without a
// status-bar item, and stores the controller as the global `Tracker`.
void launch(ui::App& app, std::string base_url, app::Environment environment);

// Creates the status-bar item and stores it in the controller, which shows its state at once. Without
// one, a line on standard error says why; the application runs on without it.
void start_tray(ui::Entity<app::TrackerApp> tracker, ui::Sender<tray::Command> commands, ui::App& app);

}  // namespace kelozarne::shell
