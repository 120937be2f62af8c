#pragma once

#include <string_view>

#include "ui/element.hpp"

// The service's own web address: the base URL start-up falls back to, the page the window's links open,
// and the host the tracking notice names.
namespace kelozarne::app {

inline constexpr std::string_view DEFAULT_SERVER = "https://app.kelozarne.com";

// The host part of `DEFAULT_SERVER`, without scheme.
inline constexpr std::string_view DEFAULT_SERVER_HOST = [] {
  std::string_view s = DEFAULT_SERVER;
  s.remove_prefix(s.find("://") + 3);
  return s.substr(0, s.find_first_of(":/"));
}();

// The click handler of the links and buttons that lead to the web: the built-in address, whatever base
// URL is configured, with no path added.
inline void open_default_server(const ui::ClickEvent&, ui::Window&, ui::App& app) {
  app.open_url(DEFAULT_SERVER);
}

}  // namespace kelozarne::app
