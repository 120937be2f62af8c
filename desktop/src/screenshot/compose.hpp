#pragma once
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <vector>

#include "backend/error_chain.hpp"
#include "screenshot/image.hpp"

namespace kelozarne::screenshot {

inline constexpr std::uint32_t max_screen_height = 720;
inline constexpr std::uint32_t max_canvas_width = 2'560;
inline constexpr std::size_t max_jpeg_bytes = 1'900'000;
inline constexpr int qualities[] = {60, 40, 25};

// A display as the capture reads it: its origin and its rows, fetched as they are needed.
struct ScreenRows {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::unique_ptr<Rows> rows;
};

// The displays side by side in one image: ordered by origin (x, then y, stable), each scaled to at most
// 720 high, pasted top-aligned on black left to right, the row scaled to at most 2,560 wide. The rows
// go from the displays through the scaling straight into the result, a few at a time, so neither the
// screens nor the row of them are held whole at full size. No screens is the message "no screens to
// capture"; a display that cannot be read fails under "capture a screen".
std::expected<Image, backend::ErrorChain> compose(std::vector<ScreenRows> screens);

// The same for screens already captured whole.
std::expected<Image, backend::ErrorChain> compose(std::vector<Screen> screens);

using Encoder =
    std::function<std::expected<std::vector<std::uint8_t>, backend::ErrorChain>(const Image&, int quality)>;

// The first encoding, trying the qualities best first, of at most max_jpeg_bytes.
std::expected<std::vector<std::uint8_t>, backend::ErrorChain> encode_within_limit(const Image& canvas,
                                                                                  const Encoder& encode);

// The whole pipeline from captured screens to the bytes to upload.
std::expected<std::vector<std::uint8_t>, backend::ErrorChain> jpeg_from_screens(std::vector<Screen> screens);

}  // namespace kelozarne::screenshot
