#include "screenshot/screens.hpp"

#include "backend/desktop_session.hpp"
#include "screenshot/compose.hpp"
#include "screenshot/imp.hpp"
#include "screenshot/jpeg.hpp"
#include "screenshot/wayland.hpp"

namespace kelozarne::screenshot {

namespace {

// Every X monitor with its origin and its rows, which are fetched through the display's connection as
// they are read; the rows go first, before the connection.
struct XScreens {
  imp::Display display;
  std::vector<ScreenRows> screens;
};

std::expected<XScreens, backend::ErrorChain> x_screens() {
  auto display = imp::Display::open();
  if (!display) {
    return std::unexpected(std::move(display.error()).context("list screens"));
  }
  auto monitors = display->monitors();
  if (!monitors) {
    return std::unexpected(std::move(monitors.error()).context("list screens"));
  }
  XScreens result{std::move(*display), {}};
  result.screens.reserve(monitors->size());
  for (const imp::Monitor& monitor : *monitors) {
    auto rows = result.display.rows(monitor);
    if (!rows) {
      return std::unexpected(std::move(rows.error()).context("capture a screen"));
    }
    result.screens.push_back(ScreenRows{monitor.x, monitor.y, std::move(*rows)});
  }
  return result;
}

}  // namespace

std::expected<std::vector<Screen>, backend::ErrorChain> screens() {
  if (backend::desktop_session() == backend::DesktopSession::wayland) {
    return wayland::screens();
  }
  auto listed = x_screens();
  if (!listed) {
    return std::unexpected(std::move(listed.error()));
  }
  std::vector<Screen> result;
  result.reserve(listed->screens.size());
  for (ScreenRows& screen : listed->screens) {
    auto image = whole(*screen.rows);
    if (!image) {
      return std::unexpected(std::move(image.error()).context("capture a screen"));
    }
    result.push_back(Screen{screen.x, screen.y, std::move(*image)});
  }
  return result;
}

std::expected<std::vector<std::uint8_t>, backend::ErrorChain> capture_jpeg() {
  if (backend::desktop_session() == backend::DesktopSession::wayland) {
    auto listed = wayland::screens();
    if (!listed) {
      return std::unexpected(std::move(listed.error()));
    }
    return jpeg_from_screens(std::move(*listed));
  }
  // On X the monitors are read band by band as the scaling needs their rows, never whole.
  auto listed = x_screens();
  if (!listed) {
    return std::unexpected(std::move(listed.error()));
  }
  auto canvas = compose(std::move(listed->screens));
  if (!canvas) {
    return std::unexpected(std::move(canvas.error()));
  }
  return encode_within_limit(*canvas, encode_jpeg);
}

}  // namespace kelozarne::screenshot
