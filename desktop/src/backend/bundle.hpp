#pragma once
// The application's two identifiers.

#include <string_view>

namespace kelozarne {

// The bundle identifier names what the application keeps between runs: the credential-store service of
// the stored session and the instance socket. A worker's stored session is found by it, so it stays as
// it is.
inline constexpr std::string_view BUNDLE_ID = "com.kelozarne.desktop";

// The desktop identifier ties the running window to its desktop entry: it is the entry's file name
// (without ".desktop"), its Icon= and StartupWMClass=, the window's Wayland app id and its X11 class.
// It is a reverse-DNS name of the form desktop entries are asked to take (a D-Bus well-known name: dot-
// separated elements of letters, digits, '_' and '-'), its last element naming the application, as
// org.gnome.Nautilus does. It must not end in ".desktop": Qt's Wayland plugin takes the window's app id
// from the desktop file name and cuts that suffix off, so the compositor would see another id than the
// entry's name and show the window as an unknown application.
inline constexpr std::string_view DESKTOP_ID = "com.kelozarne.KeloZarne";

}  // namespace kelozarne
