#include <fmt/format.h>

#include <algorithm>

#include "app/tracker_app.hpp"
#include "app/views/window.hpp"
#include "tray/tray.hpp"

namespace kelozarne::app {

tray::State TrackerApp::tray_state(std::int64_t now) const {
  if (auth.is<Auth::Connecting>())
    return {"Connecting…", std::nullopt, std::nullopt, false};
  if (auth.is<Auth::SignedOut>())
    return {"Signed out", std::nullopt, std::nullopt, false};
  if (!active) {
    auto toggle = company && !busy ? std::optional(tray::CLOCK_IN) : std::nullopt;
    return {"Not clocked in", std::nullopt, toggle, false};
  }
  // No seconds: on the clock the state changes once a minute, so the tray is touched once a minute.
  std::int64_t elapsed = std::max<std::int64_t>(0, now - active->session.started_at);
  std::int64_t hours = elapsed / 3'600'000;
  std::int64_t minutes = elapsed / 60'000 % 60;
  return {fmt::format("On the clock · {} · {}h {:02}m", active->company_name, hours, minutes),
          fmt::format("{}:{:02}", hours, minutes), busy ? std::nullopt : std::optional(tray::CLOCK_OUT),
          true};
}

void TrackerApp::sync_tray() {
  if (tray)
    tray->update(tray_state(now_ms()));
}

void TrackerApp::command(tray::Command command, Cx& cx) {
  switch (command) {
    case tray::Command::Toggle:
      toggle(cx);
      break;
    case tray::Command::Open:
      // Showing the window updates the controller, so it waits for this update to end.
      cx.defer([tracker = cx.entity()](ui::App& app) { show_window(tracker, app); });
      break;
    case tray::Command::Quit:
      // Nothing is flushed or signed out on the way.
      cx.app().quit();
      break;
  }
}

}  // namespace kelozarne::app
