#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "ui/window.hpp"

// Colour checks against drawn frames: antialiasing and rounding allow a small difference per channel.
namespace views_test {

inline int channel(float c) {
  return static_cast<int>(std::lround(c * 255));
}

inline std::string hex(ui::Color c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", channel(c.r), channel(c.g), channel(c.b));
  return buf;
}

inline bool close_to(ui::Color a, ui::Color b, int tolerance = 2) {
  return std::abs(channel(a.r) - channel(b.r)) <= tolerance &&
         std::abs(channel(a.g) - channel(b.g)) <= tolerance &&
         std::abs(channel(a.b) - channel(b.b)) <= tolerance;
}

inline ::testing::AssertionResult pixel_is(const ui::Image& image, float x, float y, ui::Color want) {
  ui::Color got = image.pixel(static_cast<int>(x), static_cast<int>(y));
  if (close_to(got, want))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "pixel (" << x << ", " << y << ") is " << hex(got) << ", want " << hex(want);
}

// `color` drawn over `under` at `alpha`.
inline ui::Color blend(ui::Color color, ui::Color under, float alpha) {
  auto mix = [&](float a, float b) { return a * alpha + b * (1 - alpha); };
  return {mix(color.r, under.r), mix(color.g, under.g), mix(color.b, under.b), 1};
}

// How many pixels inside `box` are close to `color`.
inline int count_close(const ui::Image& image, const ui::Bounds& box, ui::Color color, int tolerance = 8) {
  int n = 0;
  for (int y = static_cast<int>(box.top()); y < static_cast<int>(box.bottom()); ++y)
    for (int x = static_cast<int>(box.left()); x < static_cast<int>(box.right()); ++x)
      n += close_to(image.pixel(x, y), color, tolerance) ? 1 : 0;
  return n;
}

// The darkest pixel inside `box` (by the sum of its channels): the full ink of a text drawn there.
inline ui::Color darkest(const ui::Image& image, const ui::Bounds& box) {
  ui::Color best{1, 1, 1, 1};
  for (int y = static_cast<int>(box.top()); y < static_cast<int>(box.bottom()); ++y)
    for (int x = static_cast<int>(box.left()); x < static_cast<int>(box.right()); ++x) {
      ui::Color c = image.pixel(x, y);
      if (c.r + c.g + c.b < best.r + best.g + best.b)
        best = c;
    }
  return best;
}

// The bounds of the first text element reading `text`, or an empty box.
inline ui::Bounds text_bounds(const ui::Window& window, const std::string& text) {
  ui::Bounds found{{-1, -1}, {0, 0}};
  bool seen = false;
  window.for_each_text([&](const std::string& t, const ui::Bounds& b) {
    if (!seen && t == text) {
      found = b;
      seen = true;
    }
  });
  return found;
}

}  // namespace views_test
