#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

#include "screenshot/image.hpp"

namespace kelozarne::screenshot {

// Resamples with the triangle (bilinear) filter, widened by the scale when shrinking, edges clamped.
// Separable and in fixed point with the weights worked out once per call. None only when the resampler
// cannot get its memory or a size is out of its range.
std::optional<Image> resize(const Image& image, std::uint32_t width, std::uint32_t height);

// The same, written into width × height pixels at `out`, whose rows lie `out_stride` bytes apart (a
// part of a larger image). False when the working memory cannot be had.
bool resize_into(const Image& image, std::uint32_t width, std::uint32_t height, std::uint8_t* out,
                 std::size_t out_stride);

}  // namespace kelozarne::screenshot
