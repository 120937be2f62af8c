#pragma once

#include <cstddef>
#include <span>

// Files the program carries inside itself (from desktop/assets), so it runs from any directory.
namespace kelozarne::assets {

// The two faces of "IBM Plex Sans" the window uses: Regular (weight 400) and SemiBold (weight 600).
std::span<const std::byte> plex_sans_regular();
std::span<const std::byte> plex_sans_semibold();
// The 44 × 44 RGBA PNG of the status-bar icon.
std::span<const std::byte> tray_icon_png();
// The same shape as a one-colour SVG for icon themes, drawn in the colour scheme's text colour.
std::span<const std::byte> tray_icon_svg();

}  // namespace kelozarne::assets
