/*
 * Turns colour notations into Color values, resolves a text style's line height in pixels, and
 * layers optional overrides onto full styles. A refinement keeps each property as an optional:
 * apply_to writes only the set ones into a style, and merge folds one refinement into another so
 * that the later one's set properties win. StyleRefinement's setters work on temporaries, so
 * overrides are built as one chained expression; applying one also merges its text part into the
 * style's text.
 */
#include "ui/style.hpp"

#include <algorithm>

namespace ui {

// Clamps to zero size when the two do not overlap: for x ranges [0, 10) and [20, 30), l is 20 and
// r is 10, giving width 0 at x 20.
Bounds Bounds::intersect(const Bounds& o) const {
  float l = std::max(left(), o.left());
  float t = std::max(top(), o.top());
  float r = std::min(right(), o.right());
  float b = std::min(bottom(), o.bottom());
  return {{l, t}, {std::max(0.f, r - l), std::max(0.f, b - t)}};
}

// Shifts 0xRRGGBB up one byte and appends an opaque alpha byte: 0x336699 becomes 0x336699ff.
Color rgb(std::uint32_t hex) {
  return rgba((hex << 8) | 0xff);
}

Color rgba(std::uint32_t hex) {
  // Bytes are read from the top down as red, green, blue, alpha, each scaled so that 0xff gives
  // 1.0.
  auto channel = [&](int shift) { return static_cast<float>((hex >> shift) & 0xff) / 255.f; };
  return {channel(24), channel(16), channel(8), channel(0)};
}

Color hsla(float h, float s, float l, float a) {
  // HSL to RGB as in CSS Color 3.
  auto hue = [](float m1, float m2, float t) {
    if (t < 0)
      t += 1;
    if (t > 1)
      t -= 1;
    if (t * 6 < 1)
      return m1 + (m2 - m1) * t * 6;
    if (t * 2 < 1)
      return m2;
    if (t * 3 < 2)
      return m1 + (m2 - m1) * (2.f / 3 - t) * 6;
    return m1;
  };
  // For l 0.5 and s 1, m2 is 1 and m1 is 0; at h 0 the three hue calls give 1, 0 and 0, which is
  // pure red.
  float m2 = l <= 0.5f ? l * (s + 1) : l + s - l * s;
  float m1 = l * 2 - m2;
  return {hue(m1, m2, h + 1.f / 3), hue(m1, m2, h), hue(m1, m2, h - 1.f / 3), a};
}

float TextStyle::line_height_px(float rem_size) const {
  if (line_height.kind == Length::Kind::Fraction)
    return line_height.value * font_size_px(rem_size);
  // Any other kind falls back to the font size when it resolves to nothing without a reference
  // length.
  return line_height.resolve(std::nullopt).value_or(font_size_px(rem_size));
}

void TextStyleRefinement::apply_to(TextStyle& s) const {
  if (font_family)
    s.font_family = *font_family;
  if (font_size)
    s.font_size = *font_size;
  if (font_weight)
    s.font_weight = *font_weight;
  if (color)
    s.color = *color;
  if (line_height)
    s.line_height = *line_height;
  if (underline)
    s.underline = *underline;
  if (font_features)
    s.font_features = *font_features;
}

// Properties set in `o` overwrite this one's; those it leaves unset keep their current values.
void TextStyleRefinement::merge(const TextStyleRefinement& o) {
  if (o.font_family)
    font_family = o.font_family;
  if (o.font_size)
    font_size = o.font_size;
  if (o.font_weight)
    font_weight = o.font_weight;
  if (o.color)
    color = o.color;
  if (o.line_height)
    line_height = o.line_height;
  if (o.underline)
    underline = o.underline;
  if (o.font_features)
    font_features = o.font_features;
}

bool TextStyleRefinement::empty() const {
  return !font_family && !font_size && !font_weight && !color && !line_height && !underline && !font_features;
}

// Callable only on an rvalue, it returns that same object as an rvalue so that further setters can
// chain on it.
StyleRefinement&& StyleRefinement::bg(Color c) && {
  background_ = c;
  return std::move(*this);
}
StyleRefinement&& StyleRefinement::border_color(Color c) && {
  border_color_ = c;
  return std::move(*this);
}
StyleRefinement&& StyleRefinement::text_color(Color c) && {
  text_.color = c;
  return std::move(*this);
}
StyleRefinement&& StyleRefinement::underline(Underline u) && {
  text_.underline = u;
  return std::move(*this);
}
StyleRefinement&& StyleRefinement::opacity(float o) && {
  opacity_ = o;
  return std::move(*this);
}
StyleRefinement&& StyleRefinement::cursor(Cursor c) && {
  cursor_ = c;
  return std::move(*this);
}

void StyleRefinement::apply_to(Style& s) const {
  if (background_)
    s.background = background_;
  if (border_color_)
    s.border_color = *border_color_;
  if (opacity_)
    s.opacity = *opacity_;
  if (cursor_)
    s.cursor = cursor_;
  // Text overrides are merged, not resolved, so the style keeps them as overrides.
  s.text.merge(text_);
}

}  // namespace ui
