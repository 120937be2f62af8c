#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/error.hpp"
#include "ui/style.hpp"

// Fonts and the shaping of one line of text. Offsets are byte offsets into the UTF-8 text.
namespace ui {

struct Font {
  std::string family;  // empty: the platform's default face
  int weight = 400;
  std::vector<FontFeature> features;
  friend bool operator==(const Font&, const Font&) = default;
};

// `len` bytes of the line drawn with one font and colour.
struct TextRun {
  std::size_t len = 0;
  Font font;
  Color color = black();
  std::optional<Underline> underline;
};

struct ShapedGlyph {
  float x = 0;            // from the line's left edge
  std::size_t index = 0;  // byte offset of the first character the glyph draws
};

namespace detail {
struct LineLayout;
}

// One shaped line: what was shaped, where each glyph stands, how wide it is. Immutable and cheap to
// copy.
class ShapedLine {
 public:
  ShapedLine() = default;
  float width() const;
  float font_size() const;
  std::size_t len() const;
  const std::string& text() const;
  // In visual order: one entry per cluster the platform can place a caret before.
  std::span<const ShapedGlyph> glyphs() const;

  // The x of the first glyph whose byte index is at least `index`; the width when there is none.
  float x_for_index(std::size_t index) const;
  // The byte index of the glyph boundary (or the end) nearest to `x`.
  std::size_t closest_index_for_x(float x) const;
  // The byte index of the last glyph at or left of `x` (0 when none is); nothing at or beyond the width.
  std::optional<std::size_t> index_for_x(float x) const;

  const detail::LineLayout* layout() const { return layout_.get(); }

 private:
  friend class TextSystem;
  std::shared_ptr<const detail::LineLayout> layout_;
};

class TextSystem {
 public:
  // Registers font faces given as TrueType/OpenType bytes; an error names the face that did not load.
  std::expected<void, Error> add_fonts(const std::vector<std::span<const std::byte>>& faces);
  // Shapes `text` as a single line (no wrapping) with `runs`, whose lengths should add up to the text's
  // byte length (a shortfall is drawn with the last run).
  ShapedLine shape_line(std::string text, Pixels font_size, std::span<const TextRun> runs);
};

}  // namespace ui
