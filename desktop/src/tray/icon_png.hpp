#pragma once

#include <cstddef>
#include <span>

namespace kelozarne::tray {

// The 44 × 44 RGBA PNG of the status-bar icon, held in the program (from desktop/assets).
std::span<const std::byte> icon_png();

}  // namespace kelozarne::tray
