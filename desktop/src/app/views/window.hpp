#pragma once

#include "app/tracker_app.hpp"
#include "ui/app.hpp"

// The one main window of the application, showing the controller.
namespace kelozarne::app {

// Brings the controller's window to the front, or opens a new one on the same controller when there is
// none or it has closed. Updates the controller itself: never call it inside an update of the
// controller; defer it to the end of that update instead. A window that cannot open is reported on
// standard error.
void show_window(const ui::Entity<TrackerApp>& app, ui::App& cx);

}  // namespace kelozarne::app
