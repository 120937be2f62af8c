#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "tray/native.hpp"

namespace kelozarne::tray::native {

// The PNG reader the capture already uses rather than Qt's image reader: that one first looks through
// Qt's image-format plugins, and the icon is decoded while the application starts, before its window
// has painted.
std::expected<Pixels, std::string> decode_png(std::span<const std::byte> png) {
  const auto* bytes = reinterpret_cast<const stbi_uc*>(png.data());
  const int size = static_cast<int>(png.size());
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(bytes, size, &width, &height, &channels))
    return std::unexpected(std::string("bundled tray icon is a PNG: ") + stbi_failure_reason());
  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> rgba(
      stbi_load_from_memory(bytes, size, &width, &height, &channels, 4), stbi_image_free);
  if (!rgba)
    return std::unexpected(std::string("decode tray icon: ") + stbi_failure_reason());
  Pixels pixels{width, height, {}};
  const auto* begin = reinterpret_cast<const std::uint8_t*>(rgba.get());
  pixels.rgba.assign(begin, begin + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  return pixels;
}

bool valid_icon(const Pixels& pixels) {
  return pixels.width > 0 && pixels.height > 0 &&
         pixels.rgba.size() ==
             static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height) * 4;
}

Pixels outlined_variant(const Pixels& glyph, bool light) {
  // Wide enough to stay a visible line where a host draws the icon at a third of its size; the glyph
  // leaves this much room to the image's edge.
  constexpr double RIM = 2.5;
  constexpr int REACH = 3;
  const int w = glyph.width, h = glyph.height;
  auto alpha = [&](int x, int y) {
    return glyph.rgba[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4 + 3] / 255.0;
  };
  const double shade = light ? 255 : 0;
  Pixels out{w, h, std::vector<std::uint8_t>(glyph.rgba.size())};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The rim: the glyph's shape grown by RIM, its edge softened over one pixel.
      double rim = 0;
      for (int dy = -REACH; dy <= REACH; ++dy)
        for (int dx = -REACH; dx <= REACH; ++dx) {
          const int sx = x + dx, sy = y + dy;
          if (sx < 0 || sy < 0 || sx >= w || sy >= h)
            continue;
          const double weight = std::clamp(RIM + 0.5 - std::hypot(dx, dy), 0.0, 1.0);
          rim = std::max(rim, alpha(sx, sy) * weight);
        }
      // The glyph over its rim.
      const double a = alpha(x, y);
      const double covered = a + rim * (1 - a);
      std::uint8_t* px = &out.rgba[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
      const double value = covered > 0 ? (shade * a + (255 - shade) * rim * (1 - a)) / covered : 0;
      px[0] = px[1] = px[2] = static_cast<std::uint8_t>(std::lround(value));
      px[3] = static_cast<std::uint8_t>(std::lround(covered * 255));
    }
  }
  return out;
}

}  // namespace kelozarne::tray::native
