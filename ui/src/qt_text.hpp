#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <string>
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
};

// A text element's text: wraps at a width, measures, paints. Shaped once; re-laid out per width.
class TextBlock {
 public:
  TextBlock(const std::string& text, const TextStyle& style, float rem_size);
  float max_content();
  float min_content();
  float height_for(float width);
  // Lays out for painting at `width`.
  void layout(float width);
  void paint(QPainter& painter, float x, float y, Color color, const std::optional<Underline>& underline);
  float line_height() const { return line_height_; }

 private:
  int lines_for(float width);
  QTextLayout layout_;
  QFont font_;
  float line_height_ = 0;
  float laid_width_ = -1;
  int lines_ = 1;
  std::optional<float> max_, min_;
};

}  // namespace ui::detail
