#pragma once

#include <string>

namespace ui {

// A failure of the platform layer, with a one-line message.
struct Error {
  std::string message;
};

}  // namespace ui
