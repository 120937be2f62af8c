#include "app/views/fonts.hpp"

// The font files are assembled into read-only data; the build passes their folder and re-assembles
// this file when they change.
#define KELOZARNE_EMBED(symbol, file)            \
  asm(".section .rodata\n"                       \
      ".balign 16\n"                             \
      ".global " #symbol                         \
      "_begin\n"                                 \
      ".hidden " #symbol "_begin\n" #symbol      \
      "_begin:\n"                                \
      ".incbin \"" KELOZARNE_ASSETS_DIR "/" file \
      "\"\n"                                     \
      ".global " #symbol                         \
      "_end\n"                                   \
      ".hidden " #symbol "_end\n" #symbol        \
      "_end:\n"                                  \
      ".previous\n");                            \
  extern "C" const std::byte symbol##_begin[];   \
  extern "C" const std::byte symbol##_end[];

KELOZARNE_EMBED(kelozarne_plex_regular, "IBMPlexSans-Regular.ttf")
KELOZARNE_EMBED(kelozarne_plex_semibold, "IBMPlexSans-SemiBold.ttf")

namespace kelozarne::app {

std::vector<std::span<const std::byte>> bundled_font_faces() {
  return {std::span<const std::byte>(kelozarne_plex_regular_begin, kelozarne_plex_regular_end),
          std::span<const std::byte>(kelozarne_plex_semibold_begin, kelozarne_plex_semibold_end)};
}

}  // namespace kelozarne::app
