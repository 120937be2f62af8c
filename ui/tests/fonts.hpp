/*
 * Test helpers that read the bundled font files and register them with an App's text system.
 */
#pragma once

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ui/app.hpp"
#include "ui/text.hpp"

namespace ui_test {

// Reads the whole file as bytes; a file that cannot be opened reads as an empty vector, not an
// error.
inline std::vector<std::byte> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i)
    bytes[i] = static_cast<std::byte>(chars[i]);
  return bytes;
}

// Registers the two bundled IBM Plex Sans faces; false when they do not load.
inline bool load_plex(ui::App& app) {
  // Static, so each file is read once per test binary and shared by every App that loads it.
  static const auto regular = read_file(std::string(UI_TEST_FONTS_DIR) + "/IBMPlexSans-Regular.ttf");
  static const auto semibold = read_file(std::string(UI_TEST_FONTS_DIR) + "/IBMPlexSans-SemiBold.ttf");
  // True only when add_fonts accepts both faces together.
  return app.text_system().add_fonts({regular, semibold}).has_value();
}

}  // namespace ui_test
