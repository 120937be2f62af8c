#pragma once
#include <cstdint>
#include <optional>

#include "screenshot/image.hpp"

namespace kelozarne::screenshot {

// Resamples with the triangle (bilinear) filter, edges clamped. None only when the resampler cannot
// get its working memory or a size is out of its range.
std::optional<Image> resize(const Image& image, std::uint32_t width, std::uint32_t height);

}  // namespace kelozarne::screenshot
