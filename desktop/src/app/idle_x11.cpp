#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include "app/idle_time.hpp"

namespace kelozarne::app {

std::optional<double> x11_idle_seconds() {
  // One connection for the life of the process; asked once a second from the UI thread.
  static Display* const display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return std::nullopt;
  }
  int event_base = 0;
  int error_base = 0;
  if (!XScreenSaverQueryExtension(display, &event_base, &error_base)) {
    return std::nullopt;
  }
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (info == nullptr) {
    return std::nullopt;
  }
  const Status ok = XScreenSaverQueryInfo(display, DefaultRootWindow(display), info);
  const unsigned long idle_ms = info->idle;
  XFree(info);
  if (!ok) {
    return std::nullopt;
  }
  return static_cast<double>(idle_ms) / 1000.0;
}

}  // namespace kelozarne::app
