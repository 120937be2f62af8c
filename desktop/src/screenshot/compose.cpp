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

// The row of screens: each screen's rows side by side, top-aligned, black below a lower one.
class SideBySide final : public Rows {
 public:
  SideBySide(std::vector<std::unique_ptr<Rows>> screens, std::uint32_t width, std::uint32_t height)
      : Rows(width, height), screens_(std::move(screens)) {}

  std::expected<void, backend::ErrorChain> read(std::uint8_t* row) override {
    for (const auto& screen : screens_) {
      if (next_ < screen->height()) {
        if (auto read = screen->read(row); !read) {
          return read;
        }
      } else {
        std::memset(row, 0, std::size_t{screen->width()} * 3);
      }
      row += std::size_t{screen->width()} * 3;
    }
    ++next_;
    return {};
  }

 private:
  std::vector<std::unique_ptr<Rows>> screens_;
  std::uint32_t next_ = 0;
};

}  // namespace

std::expected<Image, backend::ErrorChain> compose(std::vector<ScreenRows> screens) {
  if (screens.empty()) {
    return std::unexpected(backend::ErrorChain::message("no screens to capture"));
  }
  std::stable_sort(screens.begin(), screens.end(), [](const ScreenRows& a, const ScreenRows& b) {
    return a.x != b.x ? a.x < b.x : a.y < b.y;
  });
  try {
    std::vector<std::unique_ptr<Rows>> row;
    row.reserve(screens.size());
    std::uint64_t width = 0;
    std::uint32_t height = 0;
    for (ScreenRows& screen : screens) {
      std::unique_ptr<Rows> rows = std::move(screen.rows);
      if (rows->height() > max_screen_height) {
        const std::uint32_t scaled_width = scaled_side(rows->width(), max_screen_height, rows->height());
        rows = resized(std::move(rows), scaled_width, max_screen_height);
      }
      width += rows->width();
      height = std::max(height, rows->height());
      row.push_back(std::move(rows));
    }
    if (width > UINT32_MAX / 3) {
      return std::unexpected(scaling_failed());
    }
    std::unique_ptr<Rows> canvas =
        std::make_unique<SideBySide>(std::move(row), static_cast<std::uint32_t>(width), height);
    if (canvas->width() > max_canvas_width) {
      const std::uint32_t scaled_height = scaled_side(canvas->height(), max_canvas_width, canvas->width());
      canvas = resized(std::move(canvas), max_canvas_width, scaled_height);
    }

    auto image = whole(*canvas);
    if (!image) {
      return std::unexpected(std::move(image.error()).context("capture a screen"));
    }
    return image;
  } catch (const std::bad_alloc&) {
    return std::unexpected(scaling_failed());
  }
}

std::expected<Image, backend::ErrorChain> compose(std::vector<Screen> screens) {
  std::vector<ScreenRows> rows;
  rows.reserve(screens.size());
  for (const Screen& screen : screens) {
    rows.push_back(ScreenRows{screen.x, screen.y, std::make_unique<ImageRows>(screen.image)});
  }
  return compose(std::move(rows));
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
  auto canvas = compose(std::move(screens));
  if (!canvas) {
    return std::unexpected(std::move(canvas.error()));
  }
  return encode_within_limit(*canvas, encode_jpeg);
}

}  // namespace kelozarne::screenshot
