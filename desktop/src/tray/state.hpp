#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelozarne::tray {

inline constexpr std::string_view CLOCK_IN = "Clock in";
inline constexpr std::string_view CLOCK_OUT = "Clock out";

// What the status-bar item shows. The controller computes it; `Tray::update` applies it.
struct State {
  // The first menu line, also the tail of the tooltip.
  std::string status;
  // Text beside the icon; none shows no text.
  std::optional<std::string> title;
  // Label of the clock item (CLOCK_IN or CLOCK_OUT); none: the item reads "Clock in" and is disabled.
  std::optional<std::string_view> toggle;
  // Only distinguishes states; nothing shows it.
  bool on_clock = false;

  friend bool operator==(const State&, const State&) = default;
};

}  // namespace kelozarne::tray
