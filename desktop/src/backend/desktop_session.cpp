/*
 * Picks Wayland or X11 from two environment variables, with the lookup injectable for tests.
 */
#include "backend/desktop_session.hpp"

#include <cstdlib>

namespace kelozarne::backend {

DesktopSession desktop_session(const std::function<const char*(const char*)>& variable) {
  const char* display = variable("WAYLAND_DISPLAY");
  const char* type = variable("XDG_SESSION_TYPE");
  // An empty WAYLAND_DISPLAY counts as unset, and "Wayland" with a capital gives X11.
  if ((display != nullptr && *display != '\0') || (type != nullptr && std::string_view(type) == "wayland")) {
    return DesktopSession::wayland;
  }
  return DesktopSession::x11;
}

DesktopSession desktop_session() {
  return desktop_session([](const char* name) { return std::getenv(name); });
}

}  // namespace kelozarne::backend
