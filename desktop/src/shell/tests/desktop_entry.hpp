#pragma once
// The desktop entry the build installs (KELOZARNE_DESKTOP_ENTRY, the configured file): launchers,
// docks and taskbars know the application by its name and find its running window by it.
#include <filesystem>
#include <fstream>
#include <string>

namespace kelozarne::testing {

// The entry's name: its file name without ".desktop".
inline std::string desktop_entry_name() {
  return std::filesystem::path(KELOZARNE_DESKTOP_ENTRY).stem().string();
}

// The value of `key` in the entry; empty when it has none.
inline std::string desktop_entry_value(const std::string& key) {
  std::ifstream in(KELOZARNE_DESKTOP_ENTRY);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(key + "="))
      return line.substr(key.size() + 1);
  }
  return {};
}

}  // namespace kelozarne::testing
