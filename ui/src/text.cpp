#include <fmt/format.h>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLine>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "qt_text.hpp"

namespace ui {
namespace detail {

QFont make_font(const Font& font, float pixel_size) {
  QFont f;
  if (!font.family.empty())
    f.setFamilies({QString::fromStdString(font.family)});
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixel_size))));
  f.setWeight(static_cast<QFont::Weight>(std::clamp(font.weight, 1, 1000)));
  f.setKerning(true);
  return f;
}

Font font_of(const TextStyle& style) {
  return Font{style.font_family, style.font_weight, style.font_features};
}

QColor to_qcolor(Color c) {
  return QColor::fromRgbF(c.r, c.g, c.b, c.a);
}

std::vector<std::size_t> utf16_to_utf8_offsets(const QString& s) {
  std::vector<std::size_t> out(static_cast<std::size_t>(s.size()) + 1);
  std::size_t bytes = 0;
  for (qsizetype i = 0; i < s.size(); ++i) {
    out[static_cast<std::size_t>(i)] = bytes;
    char16_t u = s.at(i).unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < s.size() && QChar::isLowSurrogate(s.at(i + 1).unicode())) {
      out[static_cast<std::size_t>(i) + 1] = bytes;  // inside the pair: the character's start
      bytes += 4;
      ++i;
    } else if (u < 0x80) {
      bytes += 1;
    } else if (u < 0x800) {
      bytes += 2;
    } else {
      bytes += 3;
    }
  }
  out.back() = bytes;
  return out;
}

namespace {
// Draws a straight underline under [x0, x1) of a line whose baseline is at `baseline`.
void draw_underline(QPainter& p, const QFont& font, float x0, float x1, float baseline, const Underline& u,
                    Color color) {
  QFontMetricsF metrics(font);
  float top = baseline + static_cast<float>(metrics.underlinePos()) - u.thickness / 2;
  p.fillRect(QRectF(x0, std::round(top), x1 - x0, u.thickness), to_qcolor(u.color.value_or(color)));
}
}  // namespace

void LineLayout::paint(QPainter& painter, float x, float y, float line_height) const {
  if (layout.lineCount() == 0)
    return;
  QTextLine line = layout.lineAt(0);
  float top = y + (line_height - static_cast<float>(line.height())) / 2;
  layout.draw(&painter, QPointF(x, top));
  float baseline = top + static_cast<float>(line.ascent());
  std::size_t start = 0;
  for (const auto& run : runs) {
    if (run.underline && run.len > 0) {
      auto unit_of = [&](std::size_t byte) {
        auto it = std::lower_bound(byte_of_unit.begin(), byte_of_unit.end(), byte);
        return static_cast<int>(it - byte_of_unit.begin());
      };
      float x0 = static_cast<float>(line.cursorToX(unit_of(start)));
      float x1 = static_cast<float>(line.cursorToX(unit_of(start + run.len)));
      draw_underline(painter, make_font(run.font, font_size), x + x0, x + x1, baseline, *run.underline,
                     run.color);
    }
    start += run.len;
  }
}

namespace {
// How far glyphs may reach beyond a line's natural rectangle (its advances, its ascent and descent): past
// their advance where a bearing is below zero, past the ascent or descent with accents, and a little more
// for antialiasing.
Size ink_margin_of(const QFont& font) {
  QFontMetricsF metrics(font);
  const auto overhang =
      static_cast<float>(std::max({0.0, -metrics.minLeftBearing(), -metrics.minRightBearing()}));
  const float slack = static_cast<float>(font.pixelSize()) * 0.1f + 2;
  return {overhang + slack, slack};
}
}  // namespace

Bounds LineLayout::ink(float x, float y, float line_height) const {
  if (layout.lineCount() == 0)
    return {{x, y}, {0, 0}};
  const Size margin = ink_margin_of(layout.font());
  // Runs of another font are as large as the line's own.
  const float tallest = std::max(line_height, static_cast<float>(layout.lineAt(0).height()));
  const float top = y + (line_height - tallest) / 2;
  return {{x - margin.width, top - margin.height}, {width + 2 * margin.width, tallest + 2 * margin.height}};
}

namespace {
std::atomic<std::size_t> text_layouts{0};
}  // namespace

std::size_t text_layout_count() {
  return text_layouts.load();
}

std::optional<std::string> shown_text(std::string_view text) {
  if (text.size() <= max_shown_bytes)
    return std::nullopt;
  std::size_t end = max_shown_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  QString kept = QString::fromUtf8(text.data(), static_cast<qsizetype>(end));
  // The last character kept may lack what followed it (an accent, the rest of an emoji sequence).
  QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, kept);
  characters.setPosition(kept.size());
  const qsizetype last = characters.toPreviousBoundary();
  return kept.left(std::max<qsizetype>(last, 0)).toStdString() + "…";
}

TextBlock::TextBlock(const std::string& text, const TextStyle& style, float rem_size)
    : font_(make_font(font_of(style), style.font_size_px(rem_size))),
      line_height_(style.line_height_px(rem_size)) {
  layout_.setText(QString::fromStdString(text));
  layout_.setFont(font_);
  layout_.setTextOption(wrapping(QTextOption::WrapAtWordBoundaryOrAnywhere));
  layout_.setCacheEnabled(true);
}

QTextOption TextBlock::wrapping(QTextOption::WrapMode mode) {
  QTextOption option;
  option.setWrapMode(mode);
  return option;
}

namespace {
// The width a text is laid out at to measure its widest line: wider than any window.
constexpr float unbounded = 1e7f;

// Whether a text offers no place to break a line before its end: then it is one piece, as narrow as it
// is wide.
bool unbreakable(const QString& text) {
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
  const qsizetype next = breaks.toNextBoundary();
  return next < 0 || next >= text.size();
}

// Whether a text holds a right-to-left letter or a mark that lays what follows out right to left. In
// such a text a character after a change can stand left of it even in a left-to-right line: after
// "Acme ", a Hebrew name's later letters stand left of its earlier ones.
bool has_right_to_left(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
      c = QChar::surrogateToUcs4(text[i], text[i + 1]), ++i;
    switch (QChar::direction(c)) {
      case QChar::DirR:
      case QChar::DirAL:
      case QChar::DirRLE:
      case QChar::DirRLO:
      case QChar::DirRLI:
        return true;
      default:
        break;
    }
  }
  return false;
}
}  // namespace

int TextBlock::lay_out(float width) {
  ++text_layouts;
  layout_.beginLayout();
  int count = 0;
  float y = 0;
  for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y + (line_height_ - static_cast<float>(line.height())) / 2));
    y += line_height_;
    ++count;
  }
  layout_.endLayout();
  laid_width_ = width;
  // Left-aligned whatever the width, one left-to-right line stands where it would at any width it fits.
  one_free_line_ = width == unbounded && count == 1 && !layout_.text().isRightToLeft();
  return std::max(count, 1);
}

int TextBlock::lines_for(float width) {
  for (const auto& [measured, lines] : lines_) {
    if (measured == width)
      return lines;
  }
  int lines = lay_out(width);
  if (lines_.size() == max_widths_kept)
    lines_.erase(lines_.begin());
  lines_.emplace_back(width, lines);
  return lines;
}

float TextBlock::max_content() {
  if (!max_) {
    lines_for(unbounded);
    max_ = layout_.lineCount() > 0 ? static_cast<float>(layout_.lineAt(0).naturalTextWidth()) : 0.f;
  }
  return *max_;
}

float TextBlock::min_content() {
  if (!min_ && unbreakable(layout_.text()))
    min_ = max_content();
  if (!min_) {
    // Breaking only between words, at no width every line holds one unbreakable piece; the widest is
    // the narrowest the text fits in without breaking a word. (Trailing spaces hang and do not count.)
    layout_.setTextOption(wrapping(QTextOption::WordWrap));
    lay_out(0);
    float widest = 0;
    for (int i = 0; i < layout_.lineCount(); ++i) {
      widest = std::max(widest, static_cast<float>(layout_.lineAt(i).naturalTextWidth()));
    }
    layout_.setTextOption(wrapping(QTextOption::WrapAtWordBoundaryOrAnywhere));
    laid_width_ = -1;  // the lines in place are not this block's lines at any width
    min_ = widest;
  }
  return *min_;
}

float TextBlock::height_for(float width) {
  // A width that fits the whole line needs no layout pass.
  if (max_ && width >= *max_)
    return line_height_;
  return static_cast<float>(lines_for(std::ceil(width))) * line_height_;
}

void TextBlock::layout(float width) {
  width = std::ceil(width);
  if (laid_width_ == width)
    return;
  if (one_free_line_ && max_ && width >= *max_) {
    laid_width_ = width;
    return;
  }
  lines_for(width);
  if (laid_width_ != width)  // the count was known without the lines
    lay_out(width);
}

Bounds TextBlock::ink(float x, float y, float width) {
  layout(width);
  if (!ink_margin_)
    ink_margin_ = ink_margin_of(font_);
  QRectF lines;
  for (int i = 0; i < layout_.lineCount(); ++i)
    lines |= layout_.lineAt(i).naturalTextRect();  // where alignment puts it (right-to-left lines)
  if (lines.isEmpty())
    return {{x, y}, {0, 0}};
  return {{x + static_cast<float>(lines.x()) - ink_margin_->width,
           y + static_cast<float>(lines.y()) - ink_margin_->height},
          {static_cast<float>(lines.width()) + 2 * ink_margin_->width,
           static_cast<float>(lines.height()) + 2 * ink_margin_->height}};
}

std::optional<float> TextBlock::same_pixels_before(const TextBlock& a, float a_width, const TextBlock& b,
                                                   float b_width) {
  // The lines in place must be the ones each was painted with.
  if (a.laid_width_ != std::ceil(a_width) || b.laid_width_ != std::ceil(b_width))
    return std::nullopt;
  if (a.font_ != b.font_ || a.line_height_ != b.line_height_ || a.layout_.lineCount() != 1 ||
      b.layout_.lineCount() != 1) {
    return std::nullopt;
  }
  const QString& x = a.layout_.text();
  const QString& y = b.layout_.text();
  // Only where every glyph after the common start stands right of it does the changed part begin there.
  if (has_right_to_left(x) || has_right_to_left(y))
    return std::nullopt;
  int same = 0;
  while (same < x.size() && same < y.size() && x[same] == y[same])
    ++same;
  const QTextLine first = a.layout_.lineAt(0);
  const QTextLine second = b.layout_.lineAt(0);
  if (same == 0 || first.position() != second.position())
    return std::nullopt;
  // The same characters can be shaped otherwise next to others (a ligature, a joining form): their
  // glyphs, shaped with the whole line, must be the same ones at the same places.
  if (a.layout_.glyphRuns(0, same) != b.layout_.glyphRuns(0, same))
    return std::nullopt;
  // Glyphs after the common start may reach back over it as far as any glyph reaches.
  const float reach = ink_margin_of(a.font_).width;
  return static_cast<float>(std::min(first.cursorToX(same), second.cursorToX(same))) - reach;
}

void TextBlock::paint(QPainter& painter, float x, float y, Color color,
                      const std::optional<Underline>& underline) {
  painter.setPen(to_qcolor(color));
  layout_.draw(&painter, QPointF(x, y));
  if (!underline)
    return;
  for (int i = 0; i < layout_.lineCount(); ++i) {
    QTextLine line = layout_.lineAt(i);
    float baseline = y + static_cast<float>(line.y() + line.ascent());
    draw_underline(painter, font_, x + static_cast<float>(line.x()),
                   x + static_cast<float>(line.x() + line.naturalTextWidth()), baseline, *underline, color);
  }
}

}  // namespace detail

// ---- ShapedLine ----

float ShapedLine::width() const {
  return layout_ ? layout_->width : 0;
}
float ShapedLine::font_size() const {
  return layout_ ? layout_->font_size : 0;
}
std::size_t ShapedLine::len() const {
  return layout_ ? layout_->text.size() : 0;
}
const std::string& ShapedLine::text() const {
  static const std::string empty;
  return layout_ ? layout_->text : empty;
}
std::span<const ShapedGlyph> ShapedLine::glyphs() const {
  if (!layout_)
    return {};
  return layout_->glyphs;
}

float ShapedLine::x_for_index(std::size_t index) const {
  for (const auto& g : glyphs()) {
    if (g.index >= index)
      return g.x;
  }
  return width();
}

std::size_t ShapedLine::closest_index_for_x(float x) const {
  std::size_t prev_index = 0;
  float prev_x = 0;
  for (const auto& g : glyphs()) {
    if (g.x >= x)
      return (g.x - x < x - prev_x) ? g.index : prev_index;
    prev_index = g.index;
    prev_x = g.x;
  }
  // Past the last glyph's start: the end of the line when x is nearer to it.
  return (width() - x < x - prev_x) ? len() : (glyphs().empty() ? (x > width() / 2 ? len() : 0) : prev_index);
}

std::optional<std::size_t> ShapedLine::index_for_x(float x) const {
  if (x >= width())
    return std::nullopt;
  std::size_t found = 0;
  for (const auto& g : glyphs()) {
    if (g.x > x)
      break;
    found = g.index;
  }
  return found;
}

// ---- TextSystem ----

std::expected<void, Error> TextSystem::add_fonts(const std::vector<std::span<const std::byte>>& faces) {
  for (std::size_t i = 0; i < faces.size(); ++i) {
    QByteArray bytes(reinterpret_cast<const char*>(faces[i].data()), static_cast<qsizetype>(faces[i].size()));
    if (QFontDatabase::addApplicationFontFromData(bytes) < 0) {
      return std::unexpected(
          Error{fmt::format("font face {} of {} could not be loaded", i + 1, faces.size())});
    }
  }
  return {};
}

ShapedLine TextSystem::shape_line(std::string text, Pixels font_size, std::span<const TextRun> runs) {
  auto l = std::make_shared<detail::LineLayout>();
  l->text = std::move(text);
  l->qtext = QString::fromStdString(l->text);
  l->font_size = font_size.value;
  l->byte_of_unit = detail::utf16_to_utf8_offsets(l->qtext);
  l->runs.assign(runs.begin(), runs.end());

  QList<QTextLayout::FormatRange> formats;
  std::size_t start = 0;
  auto unit_of = [&](std::size_t byte) {
    auto it = std::lower_bound(l->byte_of_unit.begin(), l->byte_of_unit.end(), byte);
    return static_cast<int>(it - l->byte_of_unit.begin());
  };
  for (std::size_t i = 0; i < l->runs.size(); ++i) {
    const auto& run = l->runs[i];
    std::size_t end = (i + 1 == l->runs.size()) ? l->text.size() : std::min(start + run.len, l->text.size());
    QTextLayout::FormatRange range;
    range.start = unit_of(start);
    range.length = unit_of(end) - range.start;
    range.format.setFont(detail::make_font(run.font, font_size.value));
    range.format.setForeground(detail::to_qcolor(run.color));
    if (range.length > 0)
      formats.push_back(range);
    start = end;
  }
  l->layout.setText(l->qtext);
  l->layout.setFont(detail::make_font(runs.empty() ? Font{} : runs.front().font, font_size.value));
  l->layout.setFormats(formats);
  l->layout.beginLayout();
  QTextLine line = l->layout.createLine();
  if (line.isValid()) {
    line.setNumColumns(static_cast<int>(l->qtext.size()) + 1);
    line.setPosition(QPointF(0, 0));
  }
  l->layout.endLayout();
  if (line.isValid()) {
    l->width = static_cast<float>(line.naturalTextWidth());
    for (int i = 0; i < l->qtext.size(); ++i) {
      if (!l->layout.isValidCursorPosition(i))
        continue;
      l->glyphs.push_back(
          {static_cast<float>(line.cursorToX(i)), l->byte_of_unit[static_cast<std::size_t>(i)]});
    }
  }
  ShapedLine shaped;
  shaped.layout_ = std::move(l);
  return shaped;
}

}  // namespace ui
