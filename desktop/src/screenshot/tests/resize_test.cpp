// The triangle resampler against what the filter means: flat colour stays exact, a linear ramp comes
// out as the ramp read at each output pixel's centre (a triangle filter reproduces straight lines, so
// any shift of the sampling grid or a weight that does not sum to one shows), and noise, where every
// rounding shows, within one step of the filter worked out in floating point.
#include "screenshot/resize.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace kelozarne::screenshot {
namespace {

struct Scale {
  std::string name;
  std::uint32_t width, height, to_width, to_height;
};

const Scale scales[] = {
    {"1,920 x 1,080 to 720 high", 1920, 1080, 1280, 720},
    {"2,880 x 1,800 to 720 high", 2880, 1800, 1152, 720},
    {"2,560 x 1,600 to 720 high", 2560, 1600, 1152, 720},
    {"a row of three to 2,560 wide", 3840, 720, 2560, 480},
    {"721 high, rounded down", 1000, 721, 998, 720},
    {"10,000 high and 5 wide", 5, 10000, 1, 720},
    {"odd sizes", 37, 29, 11, 7},
    {"one pixel", 3, 2, 1, 1},
    {"growing", 5, 4, 13, 9},
    {"unchanged", 64, 48, 64, 48},
};

TEST(Resize, FlatColourStaysExact) {
  for (const Scale& s : scales) {
    SCOPED_TRACE(s.name);
    Image image = Image::black(s.width, s.height);
    for (std::size_t i = 0; i < image.rgb.size(); ++i) {
      image.rgb[i] = static_cast<std::uint8_t>(i % 3 == 0 ? 255 : i % 3 == 1 ? 7 : 128);
    }
    auto out = resize(image, s.to_width, s.to_height);
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(out->width, s.to_width);
    ASSERT_EQ(out->height, s.to_height);
    ASSERT_EQ(out->rgb.size(), std::size_t{s.to_width} * s.to_height * 3);
    int wrong = 0;
    for (std::size_t i = 0; i < out->rgb.size(); ++i) {
      wrong += out->rgb[i] != image.rgb[i % 3];
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(Resize, ARampIsReadAtEachOutputPixelsCentre) {
  // Small images, so the ramps are steep (about 8 steps a pixel) and a quarter-pixel shift shows.
  const Scale ramps[] = {
      {"3 to 2", 30, 36, 20, 24},
      {"5 to 2", 30, 40, 12, 16},
      {"3 to 2 across, 5 to 2 down", 30, 40, 20, 16},
      {"unchanged", 30, 30, 30, 30},
  };
  for (const Scale& s : ramps) {
    SCOPED_TRACE(s.name);
    // Red rises along x, green along y, blue falls along x; each from 0 to 255 across the image.
    const auto ramp = [](double position, std::uint32_t size) { return 255.0 * position / size; };
    Image image = Image::black(s.width, s.height);
    for (std::uint32_t y = 0; y < s.height; ++y) {
      for (std::uint32_t x = 0; x < s.width; ++x) {
        std::uint8_t* p = image.rgb.data() + y * image.stride() + x * 3;
        p[0] = static_cast<std::uint8_t>(std::lround(ramp(x + 0.5, s.width)));
        p[1] = static_cast<std::uint8_t>(std::lround(ramp(y + 0.5, s.height)));
        p[2] = static_cast<std::uint8_t>(255 - p[0]);
      }
    }
    auto out = resize(image, s.to_width, s.to_height);
    ASSERT_TRUE(out.has_value());
    // Away from the edges, where clamping bends the line, every pixel is within one step of the ramp.
    const double margin_x = 2.0 * s.width / s.to_width + 1, margin_y = 2.0 * s.height / s.to_height + 1;
    int checked = 0;
    for (std::uint32_t y = 0; y < s.to_height; ++y) {
      for (std::uint32_t x = 0; x < s.to_width; ++x) {
        const double in_x = (x + 0.5) * s.width / s.to_width, in_y = (y + 0.5) * s.height / s.to_height;
        if (in_x < margin_x || in_x > s.width - margin_x || in_y < margin_y || in_y > s.height - margin_y) {
          continue;
        }
        const std::uint8_t* p = out->rgb.data() + y * out->stride() + x * 3;
        ASSERT_NEAR(p[0], ramp(in_x, s.width), 1.01) << "red at (" << x << ", " << y << ")";
        ASSERT_NEAR(p[1], ramp(in_y, s.height), 1.01) << "green at (" << x << ", " << y << ")";
        ASSERT_NEAR(p[2], 255 - ramp(in_x, s.width), 1.01) << "blue at (" << x << ", " << y << ")";
        ++checked;
      }
    }
    EXPECT_GT(checked, 0);
  }
}

// The filter as written: output pixel o of n along an axis of m samples at centre (o + 0.5) × m / n,
// each sample i weighted by 1 − |i + 0.5 − centre| ÷ radius where positive, the radius the scale when
// shrinking and 1 when growing, positions beyond the ends read as the edge sample, weights normalised.
struct Tap {
  std::uint32_t at;
  double weight;
};

std::vector<std::vector<Tap>> triangle(std::uint32_t m, std::uint32_t n) {
  const double scale = double(m) / n, radius = std::max(1.0, scale);
  std::vector<std::vector<Tap>> taps(n);
  for (std::uint32_t o = 0; o < n; ++o) {
    const double centre = (o + 0.5) * scale;
    double total = 0;
    for (auto i = static_cast<std::int64_t>(std::floor(centre - radius)); i <= std::ceil(centre + radius);
         ++i) {
      const double w = 1.0 - std::abs(i + 0.5 - centre) / radius;
      if (w > 0) {
        taps[o].push_back({static_cast<std::uint32_t>(std::clamp<std::int64_t>(i, 0, m - 1)), w});
        total += w;
      }
    }
    for (Tap& t : taps[o]) {
      t.weight /= total;
    }
  }
  return taps;
}

TEST(Resize, NoiseIsWithinOneStepOfTheFilterInFloatingPoint) {
  std::mt19937 random(12);
  for (const Scale& s : scales) {
    SCOPED_TRACE(s.name);
    Image image = Image::black(s.width, s.height);
    for (std::uint8_t& byte : image.rgb) {
      byte = static_cast<std::uint8_t>(random());
    }
    auto out = resize(image, s.to_width, s.to_height);
    ASSERT_TRUE(out.has_value());
    const auto columns = triangle(s.width, s.to_width), rows = triangle(s.height, s.to_height);
    int worst = 0;
    for (std::uint32_t y = 0; y < s.to_height; ++y) {
      for (std::uint32_t x = 0; x < s.to_width; ++x) {
        for (std::uint32_t c = 0; c < 3; ++c) {
          double exact = 0;
          for (const Tap& row : rows[y]) {
            for (const Tap& column : columns[x]) {
              exact += row.weight * column.weight * image.rgb[row.at * image.stride() + column.at * 3 + c];
            }
          }
          const int got = out->rgb[y * out->stride() + x * 3 + c];
          worst = std::max(worst, std::abs(got - static_cast<int>(std::lround(exact))));
        }
      }
    }
    EXPECT_LE(worst, 1);
  }
}

}  // namespace
}  // namespace kelozarne::screenshot
