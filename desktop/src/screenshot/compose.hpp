#pragma once
#include <cstdint>
#include <expected>
#include <functional>
#include <vector>

#include "backend/error_chain.hpp"
#include "screenshot/image.hpp"

namespace kelozarne::screenshot {

inline constexpr std::uint32_t max_screen_height = 720;
inline constexpr std::uint32_t max_canvas_width = 2'560;
inline constexpr std::size_t max_jpeg_bytes = 1'900'000;
inline constexpr int qualities[] = {60, 40, 25};

// The displays side by side in one image: ordered by origin (x, then y, stable), each scaled to at most
// 720 high, pasted top-aligned on black left to right, the row scaled to at most 2,560 wide.
// Needs at least one screen. Fails only when the resampler cannot get its memory.
std::expected<Image, backend::ErrorChain> compose(std::vector<Screen> screens);

using Encoder =
    std::function<std::expected<std::vector<std::uint8_t>, backend::ErrorChain>(const Image&, int quality)>;

// The first encoding, trying the qualities best first, of at most max_jpeg_bytes.
std::expected<std::vector<std::uint8_t>, backend::ErrorChain> encode_within_limit(const Image& canvas,
                                                                                  const Encoder& encode);

// The whole pipeline from captured screens to the bytes to upload.
std::expected<std::vector<std::uint8_t>, backend::ErrorChain> jpeg_from_screens(std::vector<Screen> screens);

}  // namespace kelozarne::screenshot
