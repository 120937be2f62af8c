#pragma once

#include <cstdint>
#include <string>

#include "app/tracker_app.hpp"
#include "ui/element.hpp"

namespace date {
class time_zone;
}

// The body of the window while signed in: the empty state, or the clock card with its totals, the idle
// prompt, the tracking notice and the company list.
namespace kelozarne::app {

// The wall-clock reading a frame is drawn at.
struct FrameTime {
  std::int64_t now = 0;                   // milliseconds since the Unix epoch
  std::int64_t day_start = 0;             // the local midnight that began today
  const date::time_zone* zone = nullptr;  // the local time zone; null: the system's
};

// Reads the controller and changes nothing; its handlers hold only a weak handle of the controller.
ui::AnyElement render_tracker(const TrackerApp& app, const FrameTime& time, TrackerApp::Cx& cx);

// A click on a company row: off the clock and not busy, selects the company and refreshes.
void select_company(TrackerApp& app, const std::string& id, TrackerApp::Cx& cx);

}  // namespace kelozarne::app
