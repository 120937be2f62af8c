#pragma once
// The Wayland side of the capture. A Wayland compositor lets no client read other programs' windows;
// the desktop portal hands out one picture of the whole desktop instead, which is cut into the screens
// by the outputs' logical geometry, so the pipeline after it sees what the X11 side gives.
#include <chrono>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "backend/error_chain.hpp"
#include "screenshot/image.hpp"

namespace kelozarne::screenshot::wayland {

// One output's rectangle in the compositor's logical desktop space.
struct Output {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The outputs in the order the compositor announces them, with their logical geometry
// (xdg-output); empty when the compositor does not tell it. Opens its own connection; any thread.
std::expected<std::vector<Output>, backend::ErrorChain> outputs();

// The bytes of one picture of the whole desktop from org.freedesktop.portal.Screenshot, asked for
// without a dialog (interactive false). The file the portal wrote is removed once read. Fails when
// the portal refuses or cannot take it, or without an answer within `deadline`; a request unanswered
// by then is still listened to for `late_answer_wait` on a thread of its own, so that the picture of
// a late answer is removed too, and is closed after that. Blocking; uses a bus connection of its
// own, so any thread may call it.
std::expected<std::vector<std::uint8_t>, backend::ErrorChain> portal_screenshot(
    std::chrono::milliseconds deadline = std::chrono::minutes(1),
    std::chrono::milliseconds late_answer_wait = std::chrono::minutes(10));

// The picture as 8-bit RGB.
std::expected<Image, backend::ErrorChain> decode(std::span<const std::uint8_t> file);

// The picture of the desktop cut into one screen per output, each at its logical origin. The picture
// covers the outputs' bounding box, at whatever pixel density the portal chose; without outputs it
// is one screen at (0, 0).
std::vector<Screen> cut(const Image& desktop, const std::vector<Output>& outputs);

// Every output's contents: outputs() (failure: "list screens"), then the portal's picture, decoded
// and cut (failure: "capture a screen").
std::expected<std::vector<Screen>, backend::ErrorChain> screens();

}  // namespace kelozarne::screenshot::wayland
