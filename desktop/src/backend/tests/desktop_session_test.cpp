/*
 * Checks desktop_session against a table of variable sets, passing each set through a lookup
 * lambda rather than the real environment so cases cannot leak into one another. The table shows
 * that a non-empty WAYLAND_DISPLAY or an XDG_SESSION_TYPE of exactly lower-case "wayland" makes
 * the session Wayland, even with DISPLAY set. Everything else gives X11, including an empty
 * WAYLAND_DISPLAY and a capitalised type.
 */
#include "backend/desktop_session.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kelozarne::backend {
namespace {

TEST(DesktopSession, TheSessionsVariablesDecide) {
  struct Case {
    std::map<std::string, std::string> variables;
    DesktopSession expected;
  };
  const Case cases[] = {
      {{}, DesktopSession::x11},
      {{{"DISPLAY", ":0"}}, DesktopSession::x11},
      {{{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, DesktopSession::x11},
      // Qt may well run on XWayland there: the session is still Wayland.
      {{{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}}, DesktopSession::wayland},
      {{{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "wayland"}}, DesktopSession::wayland},
      {{{"WAYLAND_DISPLAY", ""}}, DesktopSession::x11},
      {{{"WAYLAND_DISPLAY", ""}, {"XDG_SESSION_TYPE", "wayland"}}, DesktopSession::wayland},
      {{{"XDG_SESSION_TYPE", "Wayland"}}, DesktopSession::x11},
      {{{"XDG_SESSION_TYPE", "tty"}}, DesktopSession::x11},
  };
  for (const Case& c : cases) {
    // Behaves like getenv: a name missing from the map yields nullptr, which is how the code under
    // test sees an unset variable.
    const auto variable = [&](const char* name) -> const char* {
      const auto found = c.variables.find(name);
      return found == c.variables.end() ? nullptr : found->second.c_str();
    };
    // The cases carry no names, so a failing case is identified by its variables, printed after
    // the expectation.
    std::string described;
    for (const auto& [name, value] : c.variables) {
      described += name + "=" + value + " ";
    }
    EXPECT_EQ(desktop_session(variable), c.expected) << described;
  }
}

}  // namespace
}  // namespace kelozarne::backend
