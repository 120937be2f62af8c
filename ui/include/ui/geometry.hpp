#pragma once

#include <cstdint>
#include <optional>

// Units, points, boxes and colours. All lengths are logical pixels (floats); the window maps them to
// device pixels.
namespace ui {

struct Pixels {
  float value = 0;
  friend bool operator==(Pixels, Pixels) = default;
};
constexpr Pixels px(float value) {
  return Pixels{value};
}

// A length that may depend on the parent's size: a fixed number of pixels, a fraction of the parent's
// content box ("relative(1.0)" is 100 %), or automatic.
struct Length {
  enum class Kind { Auto, Pixels, Fraction };
  Kind kind = Kind::Auto;
  float value = 0;

  constexpr Length() = default;
  constexpr Length(Pixels p) : kind(Kind::Pixels), value(p.value) {}
  static constexpr Length fraction(float f) {
    Length l;
    l.kind = Kind::Fraction;
    l.value = f;
    return l;
  }
  bool is_auto() const { return kind == Kind::Auto; }
  // The length in pixels, when it can be known: fractions need the parent's size.
  std::optional<float> resolve(std::optional<float> parent) const {
    switch (kind) {
      case Kind::Pixels:
        return value;
      case Kind::Fraction:
        if (parent)
          return value * *parent;
        return std::nullopt;
      case Kind::Auto:
        break;
    }
    return std::nullopt;
  }
  friend bool operator==(const Length&, const Length&) = default;
};
constexpr Length relative(float fraction) {
  return Length::fraction(fraction);
}
constexpr Length auto_length() {
  return Length{};
}

// A text size: pixels, or rems (multiples of the window's rem size).
struct AbsoluteLength {
  float value = 0;
  bool rems = false;
  constexpr AbsoluteLength() = default;
  constexpr AbsoluteLength(Pixels p) : value(p.value) {}
  float to_pixels(float rem_size) const { return rems ? value * rem_size : value; }
  friend bool operator==(const AbsoluteLength&, const AbsoluteLength&) = default;
};
constexpr AbsoluteLength rems(float value) {
  AbsoluteLength l;
  l.value = value;
  l.rems = true;
  return l;
}

struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  float width = 0;
  float height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Bounds {
  Point origin;
  Size size;

  float left() const { return origin.x; }
  float top() const { return origin.y; }
  float right() const { return origin.x + size.width; }
  float bottom() const { return origin.y + size.height; }
  Point center() const { return {origin.x + size.width / 2, origin.y + size.height / 2}; }
  // Half-open: the right and bottom edges belong to the neighbour.
  bool contains(Point p) const { return p.x >= left() && p.x < right() && p.y >= top() && p.y < bottom(); }
  Bounds intersect(const Bounds& other) const;
  static Bounds from_corners(Point a, Point b) { return {{a.x, a.y}, {b.x - a.x, b.y - a.y}}; }
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

template <class T>
struct Edges {
  T top{};
  T right{};
  T bottom{};
  T left{};
  static Edges all(T v) { return {v, v, v, v}; }
  friend bool operator==(const Edges&, const Edges&) = default;
};

struct Corners {
  float top_left = 0;
  float top_right = 0;
  float bottom_right = 0;
  float bottom_left = 0;
  static Corners all(float r) { return {r, r, r, r}; }
  bool any() const { return top_left > 0 || top_right > 0 || bottom_right > 0 || bottom_left > 0; }
  friend bool operator==(const Corners&, const Corners&) = default;
};

// sRGB with straight (not premultiplied) alpha, every channel 0..1.
struct Color {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 0;
  friend bool operator==(const Color&, const Color&) = default;
  bool is_transparent() const { return a <= 0; }
};
// 0xRRGGBB, opaque.
Color rgb(std::uint32_t hex);
// 0xRRGGBBAA.
Color rgba(std::uint32_t hex);
// Hue in 0..1 of the circle, saturation, lightness and alpha in 0..1.
Color hsla(float h, float s, float l, float a);
inline Color white() {
  return {1, 1, 1, 1};
}
inline Color black() {
  return {0, 0, 0, 1};
}
inline Color transparent() {
  return {};
}

}  // namespace ui
