#pragma once

#include <cstddef>
#include <span>
#include <vector>

// The two IBM Plex Sans faces (Regular 400, SemiBold 600) held in the program, for the text system's
// `add_fonts`. The window's root sets the family "IBM Plex Sans"; these faces serve both weights.
namespace kelozarne::app {

std::vector<std::span<const std::byte>> bundled_font_faces();

}  // namespace kelozarne::app
