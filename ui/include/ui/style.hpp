#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/geometry.hpp"

// The style of a box and of the text inside it.
namespace ui {

enum class Display { Block, Flex };
enum class FlexDirection { Row, Column };
enum class Justify { Start, Center, End, SpaceBetween };
enum class Align { Start, Center, End, Stretch };
enum class Overflow { Visible, Hidden, Scroll };
enum class Cursor { Arrow, PointingHand, IBeam };

struct Underline {
  float thickness = 1;
  std::optional<Color> color;  // none: the text's own colour
  bool wavy = false;           // drawn straight either way
  friend bool operator==(const Underline&, const Underline&) = default;
};

// OpenType features by tag, e.g. {"tnum", 1}.
struct FontFeature {
  std::string tag;
  std::uint32_t value = 1;
  friend bool operator==(const FontFeature&, const FontFeature&) = default;
};

// The text style as an element sees it: every attribute resolved, inherited from the enclosing boxes.
struct TextStyle {
  std::string font_family;  // empty: the platform's default face
  AbsoluteLength font_size = rems(1);
  int font_weight = 400;
  Color color = black();
  Length line_height = relative(1.618f);  // pixels, or a fraction of the font size
  std::optional<Underline> underline;
  std::vector<FontFeature> font_features;

  float font_size_px(float rem_size) const { return font_size.to_pixels(rem_size); }
  float line_height_px(float rem_size) const;
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// The text attributes a box sets for its contents; the rest is inherited.
struct TextStyleRefinement {
  std::optional<std::string> font_family;
  std::optional<AbsoluteLength> font_size;
  std::optional<int> font_weight;
  std::optional<Color> color;
  std::optional<Length> line_height;
  std::optional<Underline> underline;
  std::optional<std::vector<FontFeature>> font_features;

  void apply_to(TextStyle& style) const;
  void merge(const TextStyleRefinement& over);
  bool empty() const;
};

// The style of one box. Defaults are those of a plain block box: stacked children, auto sizes.
struct Style {
  // layout (each of these is compared by the layout that keeps the frame before's sizes)
  Display display = Display::Block;
  FlexDirection direction = FlexDirection::Row;
  float gap_x = 0;
  float gap_y = 0;
  Edges<float> padding;
  Edges<Length> margin = Edges<Length>::all(px(0));
  Edges<float> border;
  Length width, height;
  Length min_width, min_height;
  Length max_width, max_height;
  float flex_grow = 0;
  float flex_shrink = 1;
  Length flex_basis;
  Justify justify = Justify::Start;
  Align align_items = Align::Stretch;
  Overflow overflow_x = Overflow::Visible;
  Overflow overflow_y = Overflow::Visible;
  // paint
  std::optional<Color> background;
  Color border_color = transparent();
  Corners corner_radii;
  float opacity = 1;
  std::optional<Cursor> cursor;
  TextStyleRefinement text;
};

// What a hover style may change: paint only, never layout.
class StyleRefinement {
 public:
  StyleRefinement&& bg(Color c) &&;
  StyleRefinement&& border_color(Color c) &&;
  StyleRefinement&& text_color(Color c) &&;
  StyleRefinement&& underline(Underline u = {}) &&;
  StyleRefinement&& opacity(float o) &&;
  StyleRefinement&& cursor(Cursor c) &&;
  StyleRefinement&& cursor_pointer() && { return std::move(*this).cursor(Cursor::PointingHand); }

  void apply_to(Style& style) const;

 private:
  std::optional<Color> background_;
  std::optional<Color> border_color_;
  std::optional<float> opacity_;
  std::optional<Cursor> cursor_;
  TextStyleRefinement text_;
};
inline StyleRefinement style() {
  return {};
}

}  // namespace ui
