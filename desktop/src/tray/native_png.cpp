#include <stb_image.h>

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

Pixels light_variant(const Pixels& dark) {
  Pixels light = dark;
  for (std::size_t i = 0; i + 3 < light.rgba.size(); i += 4)
    light.rgba[i] = light.rgba[i + 1] = light.rgba[i + 2] = 255;
  return light;
}

}  // namespace kelozarne::tray::native
