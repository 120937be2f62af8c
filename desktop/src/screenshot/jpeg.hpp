#pragma once
#include <cstdint>
#include <expected>
#include <vector>

#include "backend/error_chain.hpp"
#include "screenshot/image.hpp"

namespace kelozarne::screenshot {

// Baseline JFIF, three components without chroma subsampling, the IJG quality scaling of the standard
// tables, no other markers. Each call returns a fresh buffer. The error carries the encoder's own text.
std::expected<std::vector<std::uint8_t>, backend::ErrorChain> encode_jpeg(const Image& image, int quality);

}  // namespace kelozarne::screenshot
