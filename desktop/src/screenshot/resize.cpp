#include "screenshot/resize.hpp"

#include <stb_image_resize.h>

#include <climits>

namespace kelozarne::screenshot {

std::optional<Image> resize(const Image& image, std::uint32_t width, std::uint32_t height) {
  constexpr std::uint32_t limit = INT_MAX / 3;
  if (image.width > limit || image.height > limit || width > limit || height > limit) {
    return std::nullopt;
  }
  Image out = Image::black(width, height);
  if (image.width == 0 || image.height == 0) {
    // Nothing to sample: the resampler would divide by the empty side.
    return out;
  }
  const int ok = stbir_resize_uint8_generic(
      image.rgb.data(), static_cast<int>(image.width), static_cast<int>(image.height),
      static_cast<int>(image.stride()), out.rgb.data(), static_cast<int>(width), static_cast<int>(height),
      static_cast<int>(out.stride()), 3, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE,
      STBIR_COLORSPACE_LINEAR, nullptr);
  if (ok == 0) {
    return std::nullopt;
  }
  return out;
}

}  // namespace kelozarne::screenshot
