#pragma once
#include <cstdint>
#include <expected>
#include <vector>

#include "backend/error_chain.hpp"
#include "screenshot/image.hpp"

namespace kelozarne::screenshot {

// Every display with its origin and its contents as 8-bit RGB, in the order the platform lists them:
// the X server's RandR monitors in an X11 session, the compositor's outputs through the desktop portal
// in a Wayland session. All or nothing: one display that cannot be read fails the whole call.
// Blocking; opens its own connections, so any thread may call it.
std::expected<std::vector<Screen>, backend::ErrorChain> screens();

// All displays side by side in one JPEG of at most 1,900,000 bytes. Blocking; call it off the UI thread.
std::expected<std::vector<std::uint8_t>, backend::ErrorChain> capture_jpeg();

}  // namespace kelozarne::screenshot
