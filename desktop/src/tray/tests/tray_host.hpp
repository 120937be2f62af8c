#pragma once
// A real XEmbed tray host (trayer) on the test's X server, and the mouse moves a worker makes on the
// status-bar item. For tests run under a private display.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tray/tray.hpp"
#include "ui/app.hpp"

extern char** environ;

namespace kelozarne::tray::testing {

using namespace std::chrono_literals;

// Whether some program holds the tray selection of the default screen, i.e. a tray host runs.
inline bool tray_host_running() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  bool owned = false;
  if (!xcb_connection_has_error(c)) {
    auto atom_cookie = xcb_intern_atom(c, 0, 19, "_NET_SYSTEM_TRAY_S0");
    if (auto* atom = xcb_intern_atom_reply(c, atom_cookie, nullptr)) {
      if (auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr)) {
        owned = owner->owner != XCB_NONE;
        free(owner);
      }
      free(atom);
    }
  }
  xcb_disconnect(c);
  return owned;
}

class TrayHost {
 public:
  TrayHost() {
    std::vector<std::string> args = {"trayer", "--edge",        "top",     "--align",
                                     "right",  "--widthtype",   "request", "--height",
                                     "32",     "--SetDockType", "false",   "--SetPartialStrut",
                                     "false",  "--transparent", "false"};
    std::vector<char*> argv;
    for (auto& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "trayer", nullptr, nullptr, argv.data(), environ) != 0)
      pid_ = 0;
  }
  ~TrayHost() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool wait_ready() const {
    for (int i = 0; i < 100 && pid_ > 0; ++i) {
      if (tray_host_running())
        return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

 private:
  pid_t pid_ = 0;
};

inline bool xdotool(const std::string& args) {
  return std::system(("xdotool " + args).c_str()) == 0;
}

inline std::string center(const std::array<int, 4>& r) {
  return std::to_string(r[0] + r[2] / 2) + " " + std::to_string(r[1] + r[3] / 2);
}

// Where the icon stands once the tray host has embedded it: the host sits at the right end of the top
// edge, while an icon not yet embedded reports the origin.
inline std::optional<std::array<int, 4>> placed_icon(ui::App& app, const Tray& tray) {
  std::optional<std::array<int, 4>> rect;
  app.run_until([&] { return (rect = tray.icon().shown_rect()) && (*rect)[0] > 0; }, 10s);
  return rect && (*rect)[0] > 0 ? rect : std::nullopt;
}

// Opens the icon's menu with a right click and clicks the entry with `text`; false when the menu did
// not open.
inline bool choose(ui::App& app, const Tray& tray, std::string_view text) {
  const auto& menu = tray.icon().menu();
  auto texts = menu.texts();
  auto row = static_cast<std::size_t>(std::find(texts.begin(), texts.end(), text) - texts.begin());
  std::optional<std::array<int, 4>> rect;
  // On a busy machine the host may still be settling the icon's place: click again where it is now.
  for (int attempt = 0; attempt < 5 && !rect; ++attempt) {
    auto icon = placed_icon(app, tray);
    if (!icon || !xdotool("mousemove --sync " + center(*icon) + " click 3"))
      return false;
    app.run_until([&] { return (rect = menu.shown_rect(row)).has_value(); }, 2s);
  }
  return rect && xdotool("mousemove --sync " + center(*rect) + " click 1");
}

}  // namespace kelozarne::tray::testing
