#include "screenshot/compose.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "screenshot/jpeg.hpp"
#include "screenshot/resize.hpp"

namespace kelozarne::screenshot {

namespace {

// ⌊a × b ÷ c⌋ in unsigned 64-bit, never below 1.
std::uint32_t scaled_side(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  const std::uint64_t side = std::uint64_t{a} * b / c;
  return static_cast<std::uint32_t>(std::max<std::uint64_t>(1, side));
}

backend::ErrorChain scaling_failed() {
  return backend::ErrorChain::message("not enough memory to scale the screenshot");
}

}  // namespace

std::expected<Image, backend::ErrorChain> compose(std::vector<Screen> screens) {
  std::stable_sort(screens.begin(), screens.end(),
                   [](const Screen& a, const Screen& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });

  // Each screen's size on the canvas first, so the canvas is made once and each screen is scaled
  // straight into its place.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
  sizes.reserve(screens.size());
  std::uint64_t canvas_width = 0;
  std::uint32_t canvas_height = 0;
  for (const Screen& screen : screens) {
    const Image& image = screen.image;
    const auto size =
        image.height > max_screen_height
            ? std::pair{scaled_side(image.width, max_screen_height, image.height), max_screen_height}
            : std::pair{image.width, image.height};
    sizes.push_back(size);
    canvas_width += size.first;
    canvas_height = std::max(canvas_height, size.second);
  }
  if (canvas_width > UINT32_MAX / 3) {
    return std::unexpected(scaling_failed());
  }

  try {
    Image canvas = Image::black(static_cast<std::uint32_t>(canvas_width), canvas_height);
    std::size_t left = 0;
    for (std::size_t i = 0; i < screens.size(); ++i) {
      const auto [width, height] = sizes[i];
      Image image = std::move(screens[i].image);  // dropped, and its memory given back, once placed
      std::uint8_t* place = canvas.rgb.data() + left;
      if (width != image.width || height != image.height) {
        if (!resize_into(image, width, height, place, canvas.stride())) {
          return std::unexpected(scaling_failed());
        }
      } else {
        for (std::uint32_t row = 0; row < height; ++row) {
          std::memcpy(place + row * canvas.stride(), image.rgb.data() + row * image.stride(), image.stride());
        }
      }
      left += std::size_t{width} * 3;
    }

    if (canvas.width > max_canvas_width) {
      auto scaled =
          resize(canvas, max_canvas_width, scaled_side(canvas.height, max_canvas_width, canvas.width));
      if (!scaled) {
        return std::unexpected(scaling_failed());
      }
      canvas = std::move(*scaled);
    }
    return canvas;
  } catch (const std::bad_alloc&) {
    return std::unexpected(scaling_failed());
  }
}

std::expected<std::vector<std::uint8_t>, backend::ErrorChain> encode_within_limit(const Image& canvas,
                                                                                  const Encoder& encode) {
  for (const int quality : qualities) {
    auto jpeg = encode(canvas, quality);
    if (!jpeg) {
      return std::unexpected(std::move(jpeg.error()).context("encode the screenshot"));
    }
    if (jpeg->size() <= max_jpeg_bytes) {
      return jpeg;
    }
  }
  return std::unexpected(backend::ErrorChain::message("the screenshot is too large to upload"));
}

std::expected<std::vector<std::uint8_t>, backend::ErrorChain> jpeg_from_screens(std::vector<Screen> screens) {
  if (screens.empty()) {
    return std::unexpected(backend::ErrorChain::message("no screens to capture"));
  }
  auto canvas = compose(std::move(screens));
  if (!canvas) {
    return std::unexpected(std::move(canvas.error()));
  }
  return encode_within_limit(*canvas, encode_jpeg);
}

}  // namespace kelozarne::screenshot
