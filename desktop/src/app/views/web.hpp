#pragma once

#include <string_view>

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

}  // namespace kelozarne::app
