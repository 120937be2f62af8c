#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/views/web.hpp"

// The time-clock service the application talks to.
namespace kelozarne::shell {

// One built-in address for start-up and for the window's web links.
inline constexpr std::string_view DEFAULT_BASE_URL = app::DEFAULT_SERVER;

// The base URL from the value of "ZARNE_SERVER" (none when it is not set): the value as it is when it
// is valid UTF-8 and not blank, else the default; then without any trailing "/". Nothing else is
// checked here: the client applies its own rules when it is made.
std::string choose_base_url(std::optional<std::string_view> zarne_server);

// The same, reading the process environment.
std::string base_url_from_environment();

}  // namespace kelozarne::shell
