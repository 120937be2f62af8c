// The capture pipeline from synthetic screens to the bytes that get uploaded: sizes, placement,
// the JPEG's form and the quality fallback at its exact limits.
#include "screenshot/compose.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "jpeg_decode.hpp"
#include "screenshot/jpeg.hpp"
#include "screenshot/screens.hpp"

namespace kelozarne::screenshot {
namespace {

using testing::decode_jpeg;
using testing::near;
using testing::pixel;
using testing::Rgb;
using testing::solid;

// Each test colour differs from the others in every channel and none is black, so a probe cannot
// pass on the wrong display or on the empty canvas shown where no display reaches.
constexpr Rgb red{200, 30, 30};
constexpr Rgb green{30, 180, 60};
constexpr Rgb blue{40, 60, 210};
constexpr Rgb black{0, 0, 0};

// One pixel of the decoded JPEG and the colour expected there; `near` allows for the loss of JPEG
// and the blur of scaling.
struct Probe {
  std::uint32_t x, y;
  Rgb colour;
};

// A set of displays, the size the JPEG must come out at, and probes placed away from display edges
// and seams.
struct SizeCase {
  std::string name;
  std::vector<Screen> screens;
  std::uint32_t width, height;
  std::vector<Probe> probes;
};

// The expected sizes follow from the cases, e.g. 2,880 x 1,800 at 720 high is 2,880 × 720 / 1,800
// = 1,152 wide, and 1,000 x 721 gives 1,000 × 720 / 721 ≈ 998.6, kept as 998; the probes at 1,276
// and 1,284 straddle the seam at 1,280 by four pixels either side.
std::vector<SizeCase> size_cases() {
  return {
      {"one 2,880 x 1,800 display", {solid(0, 0, 2880, 1800, red)}, 1152, 720, {{576, 360, red}}},
      {"two 1,920 x 1,080, the one at -1,920 first",
       {solid(0, 0, 1920, 1080, red), solid(-1920, 0, 1920, 1080, blue)},
       2560,
       720,
       {{640, 360, blue}, {1276, 360, blue}, {1284, 360, red}, {1920, 360, red}}},
      {"three 1,280 x 720 scaled as a row",
       {solid(0, 0, 1280, 720, red), solid(1280, 0, 1280, 720, green), solid(2560, 0, 1280, 720, blue)},
       2560,
       480,
       {{426, 240, red}, {1280, 240, green}, {2133, 240, blue}}},
      {"heights 720 and 600, black below the lower",
       {solid(0, 0, 1280, 720, red), solid(1280, 0, 1000, 600, green)},
       2280,
       720,
       {{640, 700, red}, {1780, 300, green}, {1780, 596, green}, {1780, 604, black}, {2270, 716, black}}},
      {"10,000 high and 5 wide becomes 1 wide", {solid(0, 0, 5, 10000, red)}, 1, 720, {{0, 360, red}}},
      {"721 high: the width is rounded down", {solid(0, 0, 1000, 721, green)}, 998, 720, {{499, 360, green}}},
      {"an empty display above 720 high becomes one black column",
       {solid(0, 0, 0, 1000, red), solid(10, 0, 1280, 720, green)},
       1281,
       720,
       {{640, 360, green}}},
      {"same x: the lower y first",
       {solid(0, 1080, 1280, 720, green), solid(0, 0, 1280, 720, red)},
       2560,
       720,
       {{640, 360, red}, {1920, 360, green}}},
      {"equal origins keep the listed order",
       {solid(5, 5, 1280, 720, green), solid(5, 5, 1280, 720, red)},
       2560,
       720,
       {{640, 360, green}, {1920, 360, red}}},
  };
}

TEST(JpegFromScreens, SizesAndPlacement) {
  // The screens are moved out of each case, which is a temporary that lives for the whole loop.
  for (SizeCase& c : size_cases()) {
    SCOPED_TRACE(c.name);
    auto jpeg = jpeg_from_screens(std::move(c.screens));
    ASSERT_TRUE(jpeg.has_value()) << jpeg.error().text();
    auto image = decode_jpeg(*jpeg);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    for (const Probe& p : c.probes) {
      const Rgb got = pixel(*image, p.x, p.y);
      EXPECT_TRUE(near(got, p.colour))
          << "at (" << p.x << ", " << p.y << "): " << got[0] << " " << got[1] << " " << got[2];
    }
  }
}

TEST(JpegFromScreens, NoScreensIsAMessage) {
  auto jpeg = jpeg_from_screens({});
  ASSERT_FALSE(jpeg.has_value());
  EXPECT_EQ(jpeg.error().text(), "no screens to capture");
}

// The error must keep both its context prefix and a non-empty message from the encoder, and stay
// an EncodingError underneath.
TEST(JpegFromScreens, AnImageTheEncoderRefusesFailsUnderItsContext) {
  // A display with no rows leaves a canvas with no rows, which no JPEG can hold.
  auto jpeg = jpeg_from_screens({solid(0, 0, 5, 0, red)});
  ASSERT_FALSE(jpeg.has_value());
  EXPECT_TRUE(jpeg.error().text().starts_with("encode the screenshot: ")) << jpeg.error().text();
  EXPECT_GT(jpeg.error().text().size(), std::string_view("encode the screenshot: ").size());
  EXPECT_NE(jpeg.error().downcast<backend::EncodingError>(), nullptr);
}

// Markers of the file, in order, up to the start of the scan.
std::vector<std::pair<int, std::vector<std::uint8_t>>> segments(const std::vector<std::uint8_t>& jpeg) {
  std::vector<std::pair<int, std::vector<std::uint8_t>>> out;
  // Starts past the two bytes of the start-of-image marker.
  std::size_t i = 2;
  // Needs the marker and its two length bytes; stops at anything that is not a marker.
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
    const int marker = jpeg[i + 1];
    // The big-endian length counts its own two bytes, so the body is length − 2 bytes from i + 4
    // and the next marker is at i + 2 + length.
    const std::size_t length = std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3];
    out.emplace_back(marker, std::vector<std::uint8_t>(jpeg.begin() + i + 4, jpeg.begin() + i + 2 + length));
    // After the start-of-scan header come entropy-coded bytes, not segments, so parsing ends
    // there.
    if (marker == 0xDA) {
      break;
    }
    i += 2 + length;
  }
  return out;
}

TEST(EncodeJpeg, BaselineJfifFullChromaWithoutMetadata) {
  // The encoder library's tuning variables in the user's environment must not change the file's form.
  for (const std::string variable : {"", "TJ_PROGRESSIVE", "TJ_ARITHMETIC"}) {
    SCOPED_TRACE(variable);
    if (!variable.empty()) {
      ::setenv(variable.c_str(), "1", 1);
    }
    auto jpeg = encode_jpeg(solid(0, 0, 64, 32, blue).image, 60);
    if (!variable.empty()) {
      ::unsetenv(variable.c_str());
    }
    ASSERT_TRUE(jpeg.has_value());
    ASSERT_GE(jpeg->size(), 4u);
    EXPECT_EQ((*jpeg)[0], 0xFF);
    EXPECT_EQ((*jpeg)[1], 0xD8);
    const auto parts = segments(*jpeg);
    ASSERT_FALSE(parts.empty());
    // The first segment after start-of-image must be APP0 carrying the JFIF identifier with its
    // terminating zero.
    EXPECT_EQ(parts.front().first, 0xE0);
    EXPECT_EQ(std::string(parts.front().second.begin(), parts.front().second.begin() + 5),
              std::string("JFIF\0", 5));

    bool baseline = false;
    for (const auto& [marker, body] : parts) {
      const bool app_or_comment = (marker >= 0xE1 && marker <= 0xEF) || marker == 0xFE;
      EXPECT_FALSE(app_or_comment) << "metadata marker " << std::hex << marker;
      // Of the markers C1 to CF, only C4, C8 and CC are not frame headers; any other one there is
      // a progressive, lossless or arithmetic frame.
      EXPECT_FALSE(marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
          << "not a baseline frame: " << std::hex << marker;
      if (marker == 0xC0) {
        baseline = true;
        // In the baseline frame header byte 5 is the component count and each component takes
        // three bytes: id, sampling, table; sampling 0x11 means no chroma subsampling.
        ASSERT_EQ(body[5], 3) << "components";
        for (int component = 0; component < 3; ++component) {
          EXPECT_EQ(body[6 + component * 3 + 1], 0x11) << "sampling of component " << component;
        }
      }
    }
    EXPECT_TRUE(baseline);
  }
}

TEST(EncodeJpeg, QuantisationFollowsTheQuality) {
  // The first entry of the standard luminance table is 16; IJG scaling makes it 13 at 60, 20 at 40, 32 at 25.
  for (const auto& [quality, entry] : {std::pair{60, 13}, std::pair{40, 20}, std::pair{25, 32}}) {
    SCOPED_TRACE(quality);
    auto jpeg = encode_jpeg(solid(0, 0, 16, 16, red).image, quality);
    ASSERT_TRUE(jpeg.has_value());
    bool found = false;
    for (const auto& [marker, body] : segments(*jpeg)) {
      // Only the first quantisation table is checked, which is the luminance one, table 0.
      if (marker == 0xDB && !found) {
        found = true;
        EXPECT_EQ(body[0], 0) << "8-bit table 0";
        EXPECT_EQ(body[1], entry);
      }
    }
    EXPECT_TRUE(found);
  }
}

struct FallbackCase {
  std::string name;
  // Indexed by attempt: the fake encoder returns sizes[0] on its first call, sizes[1] on its
  // second, and so on.
  std::vector<std::size_t> sizes;  // what the encoder returns at 60, 40, 25
  std::vector<int> tried;
  std::optional<int> chosen;  // none: too large at every quality
};

TEST(EncodeWithinLimit, TriesQualitiesBestFirstAgainstTheExactLimit) {
  const std::vector<FallbackCase> cases = {
      {"1,900,000 bytes at 60 is accepted", {1'900'000}, {60}, 60},
      {"1,900,001 at 60 tries 40", {1'900'001, 1'900'000}, {60, 40}, 40},
      {"too large at 60 and 40 takes 25", {1'900'001, 2'500'000, 1'000}, {60, 40, 25}, 25},
      {"too large at every quality", {1'900'001, 1'900'001, 1'900'001}, {60, 40, 25}, std::nullopt},
  };
  const Image canvas = Image::black(4, 4);
  for (const FallbackCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> tried;
    // The fake ignores the image and answers by the number of calls so far, so `tried` records the
    // order of qualities.
    auto result = encode_within_limit(canvas, [&](const Image&, int quality) {
      tried.push_back(quality);
      // The quality is written into the first byte so the test can tell which encoding came back.
      std::vector<std::uint8_t> bytes(c.sizes.at(tried.size() - 1), 0);
      bytes[0] = static_cast<std::uint8_t>(quality);
      return std::expected<std::vector<std::uint8_t>, backend::ErrorChain>(std::move(bytes));
    });
    EXPECT_EQ(tried, c.tried);
    if (c.chosen) {
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(result->front(), *c.chosen);
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().text(), "the screenshot is too large to upload");
    }
  }
}

// The first attempt returns 2,000,000 bytes, over the limit, so 40 is tried; its failure must end
// the search with no attempt at 25.
TEST(EncodeWithinLimit, EncoderFailureEndsUnderItsContext) {
  std::vector<int> tried;
  auto result = encode_within_limit(Image::black(4, 4), [&](const Image&, int quality) {
    tried.push_back(quality);
    if (quality == 40) {
      return std::expected<std::vector<std::uint8_t>, backend::ErrorChain>(
          std::unexpected(backend::EncodingError("out of buffers")));
    }
    return std::expected<std::vector<std::uint8_t>, backend::ErrorChain>(
        std::vector<std::uint8_t>(2'000'000));
  });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(), "encode the screenshot: out of buffers");
  EXPECT_NE(result.error().downcast<backend::EncodingError>(), nullptr);
  EXPECT_EQ(tried, (std::vector<int>{60, 40}));
}

TEST(JpegFromScreens, NoiseTooLargeAtSixtyAndFortyTakesTwentyFiveWithTheRealEncoder) {
  // Every channel of every pixel black or white at random: about 2.4 MB at 60 and 1.9 MB at 40.
  Screen noise{0, 0, Image::black(2560, 720)};
  // A xorshift generator with fixed shifts and seed, so the fixture is the same on every run.
  std::uint64_t state = 88172645463325252u;
  for (std::uint8_t& byte : noise.image.rgb) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // Each channel is independently 0 or 255, which compresses poorly and keeps the file large at
    // every quality.
    byte = (state >> 40 & 1) != 0 ? 255 : 0;
  }
  std::vector<std::size_t> sizes;
  for (int quality : qualities) {
    sizes.push_back(encode_jpeg(noise.image, quality).value().size());
  }
  // These guard the fixture: if the encoder's output sizes shift, the test fails here rather than
  // testing the wrong branch.
  ASSERT_GT(sizes[0], max_jpeg_bytes) << "the fixture must not fit at 60";
  ASSERT_GT(sizes[1], max_jpeg_bytes) << "the fixture must not fit at 40";
  ASSERT_LE(sizes[2], max_jpeg_bytes) << "the fixture must fit at 25";

  const auto at_25 = encode_jpeg(noise.image, 25).value();
  auto jpeg = jpeg_from_screens({std::move(noise)});
  ASSERT_TRUE(jpeg.has_value()) << jpeg.error().text();
  // At 2,560 x 720 the pipeline is expected to hand the image to the encoder unchanged, so its
  // choice at 25 must be byte-identical to encoding directly.
  EXPECT_EQ(*jpeg, at_25);
}

TEST(Screens, WithoutADisplayFailsUnderListScreens) {
  ::unsetenv("DISPLAY");
  auto listed = screens();
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(listed.error().text(), "list screens: no X display is set (DISPLAY is empty)");
  EXPECT_NE(listed.error().downcast<backend::CaptureError>(), nullptr);

  auto jpeg = capture_jpeg();
  ASSERT_FALSE(jpeg.has_value());
  // Both entry points are expected to report the same error, adding no context of their own.
  EXPECT_EQ(jpeg.error().text(), listed.error().text());
}

}  // namespace
}  // namespace kelozarne::screenshot
