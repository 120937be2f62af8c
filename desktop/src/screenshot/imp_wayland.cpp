/*
 * Takes a Wayland screenshot through the desktop portal and splits it into one picture per output.
 * screens() first lists the outputs' logical geometry, then asks the portal for a picture file and
 * decodes it to 8-bit RGB with decode(). cut() then maps each output's rectangle from logical
 * units into the picture's pixels and copies those rows out. A failure in listing, capturing or
 * decoding comes back with a context naming the step. cut() itself cannot fail: when the geometry
 * is unusable it returns the whole picture as one screen at (0, 0).
 */
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "screenshot/wayland.hpp"

namespace kelozarne::screenshot::wayland {

std::expected<Image, backend::ErrorChain> decode(std::span<const std::uint8_t> file) {
  int width = 0;
  int height = 0;
  int channels = 0;
  // stb_image takes the length as an int, so a larger buffer is refused before the cast.
  if (file.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::unexpected(backend::CaptureError{"the desktop portal's picture is too large"});
  }
  // The last argument asks stb_image for three channels per pixel whatever the file stores, which
  // gives tightly packed RGB rows. The unique_ptr hands the buffer back to stbi_image_free on
  // every return path.
  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
      stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height, &channels, 3),
      stbi_image_free);
  if (!pixels) {
    return std::unexpected(backend::CaptureError{
        std::string("the desktop portal's picture cannot be read: ") + stbi_failure_reason()});
  }
  Image image = Image::black(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  std::memcpy(image.rgb.data(), pixels.get(), image.rgb.size());
  return image;
}

// The union of all output rectangles is taken as the area the picture covers. For example, outputs
// of 1920×1080 at (0,0) and 1280×1024 at (1920,0) give a 3200×1080 logical area. A 6400×2160
// picture then gives sx = sy = 2.
std::vector<Screen> cut(const Image& desktop, const std::vector<Output>& outputs) {
  if (outputs.empty()) {
    return {Screen{0, 0, desktop}};
  }
  std::int64_t left = std::numeric_limits<std::int64_t>::max();
  std::int64_t top = left;
  std::int64_t right = std::numeric_limits<std::int64_t>::min();
  std::int64_t bottom = right;
  for (const Output& output : outputs) {
    left = std::min<std::int64_t>(left, output.x);
    top = std::min<std::int64_t>(top, output.y);
    right = std::max<std::int64_t>(right, std::int64_t{output.x} + output.width);
    bottom = std::max<std::int64_t>(bottom, std::int64_t{output.y} + output.height);
  }
  // Every output had zero or negative size, so there is no extent to scale by.
  if (right <= left || bottom <= top) {
    return {Screen{0, 0, desktop}};
  }
  // Logical units to the picture's pixels: the portal may have drawn the desktop at a scale.
  const double sx = static_cast<double>(desktop.width) / static_cast<double>(right - left);
  const double sy = static_cast<double>(desktop.height) / static_cast<double>(bottom - top);
  // Rounds to the nearest pixel and clamps to [0, limit], so an edge can never land outside the
  // picture. For example, logical 1920 at scale 1.5 becomes pixel 2880.
  const auto pixel = [](std::int64_t logical, double scale, std::uint32_t limit) {
    return static_cast<std::uint32_t>(std::clamp<double>(std::round(static_cast<double>(logical) * scale),
                                                         0.0, static_cast<double>(limit)));
  };
  std::vector<Screen> screens;
  screens.reserve(outputs.size());
  for (const Output& output : outputs) {
    const std::uint32_t x0 = pixel(output.x - left, sx, desktop.width);
    const std::uint32_t y0 = pixel(output.y - top, sy, desktop.height);
    const std::uint32_t x1 = pixel(std::int64_t{output.x} + output.width - left, sx, desktop.width);
    const std::uint32_t y1 = pixel(std::int64_t{output.y} + output.height - top, sy, desktop.height);
    // A skipped output leaves no entry, so the result can hold fewer screens than there are
    // outputs.
    if (x1 <= x0 || y1 <= y0) {
      continue;  // an output with no area holds nothing to show
    }
    Image image = Image::black(x1 - x0, y1 - y0);
    for (std::uint32_t row = 0; row < image.height; ++row) {
      // Each row is copied as one block: the source starts x0 pixels (3 bytes each) into row y0 +
      // row of the desktop.
      std::memcpy(image.rgb.data() + row * image.stride(),
                  desktop.rgb.data() + (std::size_t{y0} + row) * desktop.stride() + std::size_t{x0} * 3,
                  image.stride());
    }
    // The screen keeps the output's logical position, not its pixel position in the picture.
    screens.push_back(Screen{output.x, output.y, std::move(image)});
  }
  return screens;
}

// The outputs are listed before the portal is asked, so a listing failure costs no capture.
std::expected<std::vector<Screen>, backend::ErrorChain> screens() {
  auto listed = outputs();
  if (!listed) {
    return std::unexpected(std::move(listed.error()).context("list screens"));
  }
  auto file = portal_screenshot();
  if (!file) {
    return std::unexpected(std::move(file.error()).context("capture a screen"));
  }
  auto desktop = decode(*file);
  if (!desktop) {
    return std::unexpected(std::move(desktop.error()).context("capture a screen"));
  }
  return cut(*desktop, *listed);
}

}  // namespace kelozarne::screenshot::wayland
