#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <QTextOption>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/style.hpp"
#include "ui/text.hpp"

class QPainter;

// Qt's side of text: fonts, UTF-8 ⇄ UTF-16 offsets, and the layout types behind the public ones.
namespace ui::detail {

QFont make_font(const Font& font, float pixel_size);
Font font_of(const TextStyle& style);
QColor to_qcolor(Color c);

// Byte offset in `utf8` of each UTF-16 index of its QString form (size: UTF-16 length + 1).
std::vector<std::size_t> utf16_to_utf8_offsets(const QString& s);

struct LineLayout {
  std::string text;
  QString qtext;
  float font_size = 0;
  float width = 0;
  std::vector<ShapedGlyph> glyphs;
  std::vector<std::size_t> byte_of_unit;  // UTF-16 index → byte offset
  std::vector<TextRun> runs;
  QTextLayout layout;

  void paint(QPainter& painter, float x, float y, float line_height) const;
  // What painting the line at (x, y) in a line box `line_height` tall may touch.
  Bounds ink(float x, float y, float line_height) const;
};

// The most of a text element's text the layer lays out, in UTF-8 bytes: far beyond any label, and little
// enough to lay out within a frame.
inline constexpr std::size_t max_shown_bytes = 8192;
// What a text element shows of `text`: nothing when all of it (none), else the whole characters that fit
// in max_shown_bytes followed by "…".
std::optional<std::string> shown_text(std::string_view text);
// How many times text has been laid out (wrapped into lines) since the program started.
std::size_t text_layout_count();

// A text element's text: wraps at a width, measures, paints. Shaped once; laid out once per width it is
// measured or painted at, for as long as the window keeps the block (the frames that show its text).
class TextBlock {
 public:
  TextBlock(const std::string& text, const TextStyle& style, float rem_size);
  float max_content();
  // The widest piece between break opportunities: no word is broken at this width.
  float min_content();
  float height_for(float width);
  // Lays out for painting at `width`.
  void layout(float width);
  void paint(QPainter& painter, float x, float y, Color color, const std::optional<Underline>& underline);
  float line_height() const { return line_height_; }
  // What painting the block at (x, y), laid out at `width`, may touch: its lines where they stand, and
  // as far beyond as glyphs may reach.
  Bounds ink(float x, float y, float width);
  // Where two blocks laid out at these widths start to paint differently: the x (from the blocks'
  // left) before which they put the same pixels, when both are one left-to-right line in the same font
  // that begins with the same glyphs at the same places, as a running timer's digits do; none otherwise.
  static std::optional<float> same_pixels_before(const TextBlock& a, float a_width, const TextBlock& b,
                                                 float b_width);

 private:
  static QTextOption wrapping(QTextOption::WrapMode mode);
  // Wraps the text at `width` (breaking a word only when it alone is wider) and returns the lines.
  int lay_out(float width);
  // The line count at `width`, laid out only the first time this width is asked for.
  int lines_for(float width);

  static constexpr std::size_t max_widths_kept = 6;
  QTextLayout layout_;
  QFont font_;
  float line_height_ = 0;
  float laid_width_ = -1;       // the width the lines in layout_ are for
  bool one_free_line_ = false;  // they are one line laid out at no limit, as any wider width lays it
  std::vector<std::pair<float, int>> lines_;  // line counts by width, oldest first
  std::optional<float> max_, min_;
  std::optional<Size> ink_margin_;
};

}  // namespace ui::detail
