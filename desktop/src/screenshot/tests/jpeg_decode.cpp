/*
 * Test helpers for captured JPEGs: decode_jpeg uses TurboJPEG to turn the bytes into 8-bit RGB,
 * pixel reads one pixel from that buffer, solid builds a one-colour screen, and near compares
 * colours channel by channel. expect_two_screens_side_by_side chains them: it decodes the image,
 * checks its size, then samples the top, middle and bottom rows 8 pixels inside each half's outer
 * and inner edges.
 */
#include "jpeg_decode.hpp"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdlib>

namespace kelozarne::screenshot::testing {

std::optional<Image> decode_jpeg(const std::vector<std::uint8_t>& jpeg) {
  tjhandle handle = tjInitDecompress();
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  std::optional<Image> result;
  if (tjDecompressHeader3(handle, jpeg.data(), jpeg.size(), &width, &height, &subsampling, &colourspace) ==
      0) {
    Image image = Image::black(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    // Pitch 0 asks TurboJPEG for rows of exactly width × 3 bytes, so the buffer from Image::black
    // must hold height such rows.
    if (tjDecompress2(handle, jpeg.data(), jpeg.size(), image.rgb.data(), width, 0, height, TJPF_RGB,
                      TJFLAG_ACCURATEDCT) == 0) {
      result = std::move(image);
    }
  }
  tjDestroy(handle);
  return result;
}

Rgb pixel(const Image& image, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = image.rgb.data() + y * image.stride() + x * 3;
  return {p[0], p[1], p[2]};
}

Screen solid(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height, Rgb colour) {
  Screen screen{x, y, Image::black(width, height)};
  for (std::size_t i = 0; i < screen.image.rgb.size(); i += 3) {
    for (int c = 0; c < 3; ++c) {
      screen.image.rgb[i + c] = static_cast<std::uint8_t>(colour[c]);
    }
  }
  return screen;
}

bool near(Rgb a, Rgb b, int tolerance) {
  for (int c = 0; c < 3; ++c) {
    if (std::abs(a[c] - b[c]) > tolerance) {
      return false;
    }
  }
  return true;
}

void expect_two_screens_side_by_side(const std::vector<std::uint8_t>& jpeg, Rgb left, Rgb right) {
  auto image = decode_jpeg(jpeg);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width, 2560u);
  EXPECT_EQ(image->height, 720u);
  for (const std::uint32_t y : {4u, 360u, 715u}) {
    EXPECT_TRUE(near(pixel(*image, 8, y), left)) << y;
    // Columns 1272 and 1288 sit 8 pixels either side of the seam at 1280, away from the blending
    // that lossy encoding leaves across it.
    EXPECT_TRUE(near(pixel(*image, 1272, y), left)) << y;
    EXPECT_TRUE(near(pixel(*image, 1288, y), right)) << y;
    EXPECT_TRUE(near(pixel(*image, 2552, y), right)) << y;
  }
}

}  // namespace kelozarne::screenshot::testing
