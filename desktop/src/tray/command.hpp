#pragma once

#include <cstdint>

namespace kelozarne::tray {

// What a choice in the status-bar menu asks the controller to do. Sent over the command channel from
// whatever thread the menu facility reports on; applied on the UI thread.
enum class Command : std::uint8_t {
  Toggle = 0,  // clock in or out, as the window's clock button does
  Open = 1,    // show the main window
  Quit = 2,    // quit the application
};

}  // namespace kelozarne::tray
