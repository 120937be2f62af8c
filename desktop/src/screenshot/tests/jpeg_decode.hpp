#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "screenshot/image.hpp"

namespace kelozarne::screenshot::testing {

using Rgb = std::array<int, 3>;

// The two monitors' colours in the capture tests: the X tests paint them, and the headless Wayland
// session (testing/wayland-session) gives its two outputs these backgrounds.
constexpr Rgb left_colour{0x12, 0x9a, 0xd6};
constexpr Rgb right_colour{0xe8, 0x5c, 0x21};

// The JPEG decoded to 8-bit RGB; none when it does not decode.
std::optional<Image> decode_jpeg(const std::vector<std::uint8_t>& jpeg);

Rgb pixel(const Image& image, std::uint32_t x, std::uint32_t y);

// A screen filled with one colour.
Screen solid(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height, Rgb colour);

// Each channel within the tolerance the lossy encoding leaves on flat areas.
bool near(Rgb a, Rgb b, int tolerance = 12);

// Expects the JPEG to be the 2,560 x 720 row of two screens of 1,280 x 720, `left` then `right`, each
// filling its half to the edges.
void expect_two_screens_side_by_side(const std::vector<std::uint8_t>& jpeg, Rgb left, Rgb right);

}  // namespace kelozarne::screenshot::testing
