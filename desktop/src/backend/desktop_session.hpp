#pragma once
// Which kind of graphical session the app runs in. The session decides where idle time and screen
// contents come from, never which platform call happens to succeed: in a Wayland session an X display
// is only XWayland, which sees neither the other programs' input nor their windows.

#include <functional>
#include <string_view>

namespace kelozarne::backend {

enum class DesktopSession { x11, wayland };

// A Wayland session when WAYLAND_DISPLAY is set and not empty, or XDG_SESSION_TYPE is "wayland";
// otherwise X11. `variable` returns a variable's value, null when it is unset.
DesktopSession desktop_session(const std::function<const char*(const char*)>& variable);

// The same from this process's environment.
DesktopSession desktop_session();

}  // namespace kelozarne::backend
