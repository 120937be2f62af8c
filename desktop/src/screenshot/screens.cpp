#include "screenshot/screens.hpp"

#include "backend/desktop_session.hpp"
#include "screenshot/compose.hpp"
#include "screenshot/imp.hpp"
#include "screenshot/wayland.hpp"

namespace kelozarne::screenshot {

std::expected<std::vector<Screen>, backend::ErrorChain> screens() {
  if (backend::desktop_session() == backend::DesktopSession::wayland) {
    return wayland::screens();
  }
  auto display = imp::Display::open();
  if (!display) {
    return std::unexpected(std::move(display.error()).context("list screens"));
  }
  auto monitors = display->monitors();
  if (!monitors) {
    return std::unexpected(std::move(monitors.error()).context("list screens"));
  }
  std::vector<Screen> result;
  result.reserve(monitors->size());
  for (const imp::Monitor& monitor : *monitors) {
    auto image = display->capture(monitor);
    if (!image) {
      return std::unexpected(std::move(image.error()).context("capture a screen"));
    }
    result.push_back(Screen{monitor.x, monitor.y, std::move(*image)});
  }
  return result;
}

std::expected<std::vector<std::uint8_t>, backend::ErrorChain> capture_jpeg() {
  auto listed = screens();
  if (!listed) {
    return std::unexpected(std::move(listed.error()));
  }
  return jpeg_from_screens(std::move(*listed));
}

}  // namespace kelozarne::screenshot
