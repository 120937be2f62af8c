#include <png.h>

#include "tray/native.hpp"

namespace kelozarne::tray::native {

// libpng itself rather than Qt's image reader: the reader first looks through Qt's image-format plugins,
// and the icon is decoded while the application starts, before its window has painted.
std::expected<Pixels, std::string> decode_png(std::span<const std::byte> png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
    return std::unexpected(std::string("bundled tray icon is a PNG: ") + image.message);
  image.format = PNG_FORMAT_RGBA;
  Pixels pixels{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  pixels.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.rgba.data(), 0, nullptr))
    return std::unexpected(std::string("decode tray icon: ") + image.message);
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
