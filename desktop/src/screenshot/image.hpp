#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelozarne::screenshot {

// 8-bit RGB pixels, rows top to bottom, each row exactly width * 3 bytes.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;

  static Image black(std::uint32_t width, std::uint32_t height) {
    return Image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 3, 0)};
  }
  std::size_t stride() const { return std::size_t{width} * 3; }
};

// One display: its origin in the global desktop space and its contents.
struct Screen {
  std::int32_t x = 0;
  std::int32_t y = 0;
  Image image;
};

}  // namespace kelozarne::screenshot
