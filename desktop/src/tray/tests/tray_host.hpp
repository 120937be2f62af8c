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
#include <cmath>
#include <cstdint>
#include <cstdio>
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

// trayer, a real XEmbed tray host, with its panel at the right end of the top edge. `tint` paints the
// panel in that colour (0xRRGGBB); by default the panel keeps trayer's own look.
class TrayHost {
 public:
  explicit TrayHost(std::optional<std::uint32_t> tint = std::nullopt) { start(tint); }
  ~TrayHost() { stop(); }
  TrayHost(const TrayHost&) = delete;
  TrayHost& operator=(const TrayHost&) = delete;

  void start(std::optional<std::uint32_t> tint = std::nullopt) {
    stop();
    std::vector<std::string> args = {"trayer", "--edge",        "top",     "--align",
                                     "right",  "--widthtype",   "request", "--height",
                                     "32",     "--SetDockType", "false",   "--SetPartialStrut",
                                     "false"};
    if (tint) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%06X", *tint);
      args.insert(args.end(), {"--transparent", "true", "--alpha", "0", "--tint", hex});
    } else {
      args.insert(args.end(), {"--transparent", "false"});
    }
    std::vector<char*> argv;
    for (auto& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "trayer", nullptr, nullptr, argv.data(), environ) != 0)
      pid_ = 0;
  }
  // Ends the host and waits until its tray selection is gone.
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = 0;
      for (int i = 0; i < 100 && tray_host_running(); ++i)
        std::this_thread::sleep_for(50ms);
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

// Pixels of the screen inside `r`, as 0xRRGGBB, row by row; empty when the server refused.
inline std::vector<std::uint32_t> screen_pixels(const std::array<int, 4>& r) {
  std::vector<std::uint32_t> out;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (!xcb_connection_has_error(c)) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    auto cookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<std::int16_t>(r[0]),
                                static_cast<std::int16_t>(r[1]), static_cast<std::uint16_t>(r[2]),
                                static_cast<std::uint16_t>(r[3]), ~0u);
    if (auto* image = xcb_get_image_reply(c, cookie, nullptr)) {
      // A 24-bit TrueColor screen: 32 bits per pixel, blue in the lowest byte.
      const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image));
      out.assign(data, data + xcb_get_image_data_length(image) / 4);
      for (auto& p : out)
        p &= 0xFFFFFF;
      free(image);
    }
  }
  xcb_disconnect(c);
  return out;
}

// Relative luminance (sRGB) of 0xRRGGBB.
inline double luminance(std::uint32_t rgb) {
  auto linear = [](std::uint32_t channel) {
    double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(rgb >> 16 & 0xFF) + 0.7152 * linear(rgb >> 8 & 0xFF) + 0.0722 * linear(rgb & 0xFF);
}

// How well the icon reads on its panel: the contrast ratio (1 to 21) between the panel, seen at the
// icon's top-left corner, and the icon's pixel that stands out most from it.
inline double icon_contrast(const std::array<int, 4>& icon) {
  auto pixels = screen_pixels(icon);
  if (pixels.empty())
    return 1;
  double panel = luminance(pixels.front());
  double best = 1;
  for (auto p : pixels) {
    double l = luminance(p);
    best = std::max(best, (std::max(l, panel) + 0.05) / (std::min(l, panel) + 0.05));
  }
  return best;
}

inline bool xdotool(const std::string& args) {
  return std::system(("xdotool " + args).c_str()) == 0;
}

inline std::string center(const std::array<int, 4>& r) {
  return std::to_string(r[0] + r[2] / 2) + " " + std::to_string(r[1] + r[3] / 2);
}

// Width and height of the default screen.
inline std::array<int, 2> screen_size() {
  std::array<int, 2> size{0, 0};
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (!xcb_connection_has_error(c)) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    size = {screen->width_in_pixels, screen->height_in_pixels};
  }
  xcb_disconnect(c);
  return size;
}

// Where the icon stands once the tray host has embedded it: the host sits at the right end of the top
// edge, while an icon not yet embedded reports the origin or lies partly off the screen.
inline std::optional<std::array<int, 4>> placed_icon(ui::App& app, const Tray& tray) {
  auto [width, height] = screen_size();
  auto placed = [&](const std::optional<std::array<int, 4>>& r) {
    return r && (*r)[0] > 0 && (*r)[1] >= 0 && (*r)[0] + (*r)[2] <= width && (*r)[1] + (*r)[3] <= height;
  };
  std::optional<std::array<int, 4>> rect;
  app.run_until([&] { return placed(rect = tray.icon().shown_rect()); }, 10s);
  return placed(rect) ? rect : std::nullopt;
}

// Clicks the icon with mouse `button` (1 left, 3 right) until its menu opens; the screen rectangle of
// the entry with `text` in the open menu, none when the menu did not open.
inline std::optional<std::array<int, 4>> open_menu(ui::App& app, const Tray& tray, std::string_view text,
                                                   int button = 3) {
  const auto& menu = tray.icon().menu();
  auto texts = menu.texts();
  auto row = static_cast<std::size_t>(std::find(texts.begin(), texts.end(), text) - texts.begin());
  std::optional<std::array<int, 4>> rect;
  // On a busy machine the host may still be settling the icon's place: click again where it is now.
  for (int attempt = 0; attempt < 5 && !rect; ++attempt) {
    auto icon = placed_icon(app, tray);
    if (!icon || !xdotool("mousemove --sync " + center(*icon) + " click " + std::to_string(button)))
      return std::nullopt;
    app.run_until([&] { return (rect = menu.shown_rect(row)).has_value(); }, 2s);
  }
  return rect;
}

// Opens the icon's menu with a right click and clicks the entry with `text`; false when the menu did
// not open.
inline bool choose(ui::App& app, const Tray& tray, std::string_view text) {
  auto rect = open_menu(app, tray, text);
  return rect && xdotool("mousemove --sync " + center(*rect) + " click 1");
}

}  // namespace kelozarne::tray::testing
