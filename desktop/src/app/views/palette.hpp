/*
 * Turns `0xRRGGBB` integers into fully opaque `ui::Color` values at compile time, and names the
 * shared colours the views and tests use.
 */
#pragma once

#include <cstdint>

#include "ui/geometry.hpp"

// The colours the window's views share. Opaque sRGB.
namespace kelozarne::app {

// Each channel is masked to 8 bits and divided by 255; bits above the lowest 24 are ignored. For
// example, 0x226347 gives r = 34/255 ≈ 0.133, g = 99/255 ≈ 0.388, b = 71/255 ≈ 0.278.
constexpr ui::Color opaque(std::uint32_t hex) {
  return {static_cast<float>((hex >> 16) & 0xff) / 255.0f, static_cast<float>((hex >> 8) & 0xff) / 255.0f,
          static_cast<float>(hex & 0xff) / 255.0f, 1.0f};
}

inline constexpr ui::Color ACCENT = opaque(0x226347);
inline constexpr ui::Color ACCENT_DARK = opaque(0x174B34);
inline constexpr ui::Color PAGE = opaque(0xF4F6F3);
inline constexpr ui::Color INK = opaque(0x1C3028);
inline constexpr ui::Color MUTED = opaque(0x66776D);
inline constexpr ui::Color SURFACE = opaque(0xFFFFFF);
inline constexpr ui::Color LINE = opaque(0xDCE4DB);
inline constexpr ui::Color TINT = opaque(0xE8F1E8);

}  // namespace kelozarne::app
