#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "screenshot/image.hpp"

namespace kelozarne::screenshot {

// The source's rows resampled to width × height with the triangle (bilinear) filter, widened by the
// scale when shrinking, edges clamped. Separable and in fixed point with the weights worked out once;
// it holds only as many source rows as one output row reads. Throws std::bad_alloc when it cannot get
// its memory.
std::unique_ptr<Rows> resized(std::unique_ptr<Rows> source, std::uint32_t width, std::uint32_t height);

// The same for a whole image. None only when the memory cannot be had or a size is out of range.
std::optional<Image> resize(const Image& image, std::uint32_t width, std::uint32_t height);

}  // namespace kelozarne::screenshot
