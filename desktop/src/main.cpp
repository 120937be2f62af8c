// KeloZarne desktop: the time clock of the worker's companies, in a window and the system tray.
#include "app/environment.hpp"
#include "shell/base_url.hpp"
#include "shell/launch.hpp"
#include "ui/app.hpp"

int main() {
  std::string base_url = kelozarne::shell::base_url_from_environment();
  ui::App app;
  kelozarne::shell::install_reopen(app);
  return app.run([base_url = std::move(base_url)](ui::App& app) mutable {
    kelozarne::shell::launch(app, std::move(base_url), kelozarne::app::system_environment());
  });
}
