#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "window_impl.hpp"

// A window's frames: each is built from the root view, laid out, recorded node by node (what each
// draws and where), and painted into the window's image; a frame that draws like the last in most
// places paints again only the area where it differs.
namespace ui {

using detail::Node;

// A custom element's painting is recorded with its frame and painted from there, so that a later frame
// can tell whether it draws the same again.
void Window::paint_quad(const Quad& q) {
  if (impl_->recording)
    impl_->recording->emplace_back(q);
}

void Window::paint_line(const ShapedLine& line, Point origin, float line_height) {
  if (impl_->recording && line.layout())
    impl_->recording->emplace_back(detail::LineOp{line, origin, line_height});
}

void Window::Impl::draw() {
  scheduled = false;
  if (native)
    native->draw_soon.stop();
  if (!self || closed)
    return;
  auto next = std::make_shared<detail::Frame>();
  building = next;
  ++frames_built;
  if (frame)
    next->nodes.reserve(frame->nodes.size());
  {
    detail::FrameBuilder builder(*next, *self, app);
    builder.expand_root(AnyElement(std::make_unique<detail::ViewElement>(root)));
  }
  // Blocks of texts this frame no longer shows go; the frame before keeps its own while it lives.
  for (auto it = texts.begin(); it != texts.end();) {
    detail::TextBlocks& shown = it->second;
    shown.blocks.resize(shown.frame == frames_built ? shown.used : 0);
    it = shown.blocks.empty() ? texts.erase(it) : std::next(it);
  }
  Size viewport = self->viewport_size();
  detail::layout_frame(
      *next, viewport, rem,
      [this](const std::string& key) {
        auto it = scroll.find(key);
        return it == scroll.end() ? 0.f : it->second;
      },
      frame.get());
  std::unordered_map<std::string, float> kept;
  for (const auto& n : next->nodes) {
    if (n.style.overflow_y == Overflow::Scroll && !n.key.empty())
      kept[n.key] = n.scroll_y;
  }
  scroll = std::move(kept);

  ratio = native->devicePixelRatio();
  QSize pixels(static_cast<int>(std::ceil(viewport.width * ratio)),
               static_cast<int>(std::ceil(viewport.height * ratio)));
  // The image holds the last frame: only what this frame draws differently is painted again, unless the
  // size or the pixel ratio changed.
  const bool shown_before = frame && image.size() == pixels && image.devicePixelRatio() == ratio;
  if (image.size() != pixels)
    image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  if (!next->nodes.empty()) {
    prepaint_node(0, base_text);
    record_node(0, base_text, Bounds{{0, 0}, viewport});
    current_text = nullptr;
  }
  QRect area = image.rect();
  if (shown_before) {
    if (auto changed = detail::changed_area(*frame, *next))
      area = device_rect(*changed) & image.rect();
  }
  if (!area.isEmpty())
    paint(image, area);
  painted_area = area;
  frame = std::move(next);
  building.reset();
  hover_painted.clear();
  for (std::size_t i = 0; i < frame->nodes.size(); ++i) {
    const Node& n = frame->nodes[i];
    if (n.div() && n.div()->parts().hover && hovered(n))
      hover_painted.push_back(static_cast<int>(i));
  }
  update_hover_and_cursor();
  if (!area.isEmpty())
    flush_to_screen(area);
  sync_input_method();
}

QRect Window::Impl::device_rect(const Bounds& b) const {
  if (b.size.width <= 0 || b.size.height <= 0)
    return {};
  // A pixel more all round for the antialiased edge of whatever is drawn at a fraction of a pixel.
  return QRectF(b.left() * ratio, b.top() * ratio, b.size.width * ratio, b.size.height * ratio)
      .toAlignedRect()
      .adjusted(-1, -1, 1, 1);
}

void Window::Impl::paint(QImage& target, const QRect& area) {
  dirty = area;
  clipping = area != target.rect();
  painted_boxes = 0;
  // A running timer's digits change inside a card: the card's fill hides the boxes under it there.
  const int cover = clipping && !building->nodes.empty() ? covering_box() : -1;
  if (!clipping) {
    target.fill(Qt::white);
  } else if (cover < 0) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(target.scanLine(y));
      std::fill(row + area.left(), row + area.left() + area.width(), 0xffffffffu);
    }
  }
  QPainter p(&target);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // A rectangle clip maps to whole device pixels, so what is painted inside it matches a whole repaint.
  if (clipping)
    p.setClipRect(logical_rect(area));
  painter = &p;
  if (cover >= 0)
    paint_over(cover);
  else if (!building->nodes.empty())
    paint_node(0, 1);
  painter = nullptr;
}

QRectF Window::Impl::logical_rect(const QRect& pixels) const {
  return {pixels.x() / ratio, pixels.y() / ratio, pixels.width() / ratio, pixels.height() / ratio};
}

bool Window::Impl::touches_dirty(const Bounds& b) const {
  return device_rect(b).intersects(dirty);
}

std::size_t detail::TextKeyHash::operator()(const TextKeyView& k) const {
  std::size_t h = std::hash<std::string_view>{}(k.text);
  for (std::size_t part : {std::hash<std::string_view>{}(k.family), std::hash<float>{}(k.size),
                           std::hash<int>{}(k.weight), std::hash<float>{}(k.line_height)}) {
    h ^= part + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  }
  return h;
}

std::shared_ptr<detail::TextBlock> Window::Impl::text_block(const std::string& full_text,
                                                            const TextStyle& style) {
  const auto cut = detail::shown_text(full_text);
  const std::string& text = cut ? *cut : full_text;
  const detail::TextKeyView key{text, style.font_family, style.font_size_px(rem), style.font_weight,
                                style.line_height_px(rem)};
  auto it = texts.find(key);
  if (it == texts.end())
    it = texts.emplace(detail::TextKey(key), detail::TextBlocks{}).first;
  detail::TextBlocks& shown = it->second;
  if (shown.frame != frames_built) {
    shown.frame = frames_built;
    shown.used = 0;
  }
  if (shown.used == shown.blocks.size())
    shown.blocks.push_back(std::make_shared<detail::TextBlock>(text, style, rem));
  return shown.blocks[shown.used++];
}

namespace {
QPainterPath rounded_path(const QRectF& r, Corners c) {
  float limit = static_cast<float>(std::min(r.width(), r.height())) / 2;
  c = {std::min(c.top_left, limit), std::min(c.top_right, limit), std::min(c.bottom_right, limit),
       std::min(c.bottom_left, limit)};
  QPainterPath path;
  if (!c.any()) {
    path.addRect(r);
    return path;
  }
  qreal l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
  path.moveTo(l + c.top_left, t);
  path.lineTo(rt - c.top_right, t);
  path.arcTo(QRectF(rt - 2 * c.top_right, t, 2 * c.top_right, 2 * c.top_right), 90, -90);
  path.lineTo(rt, b - c.bottom_right);
  path.arcTo(QRectF(rt - 2 * c.bottom_right, b - 2 * c.bottom_right, 2 * c.bottom_right, 2 * c.bottom_right),
             0, -90);
  path.lineTo(l + c.bottom_left, b);
  path.arcTo(QRectF(l, b - 2 * c.bottom_left, 2 * c.bottom_left, 2 * c.bottom_left), 270, -90);
  path.lineTo(l, t + c.top_left);
  path.arcTo(QRectF(l, t, 2 * c.top_left, 2 * c.top_left), 180, -90);
  path.closeSubpath();
  return path;
}

QRectF to_rect(const Bounds& b) {
  return QRectF(b.left(), b.top(), b.size.width, b.size.height);
}

// The padding box: what a box's children are clipped to and its inner rounded edge follows.
QRectF inside_border(const QRectF& box, const Edges<float>& border) {
  return box.adjusted(border.left, border.top, -border.right, -border.bottom);
}

Corners inner_radii(Corners c, const Edges<float>& border) {
  return {std::max(0.f, c.top_left - std::max(border.left, border.top)),
          std::max(0.f, c.top_right - std::max(border.right, border.top)),
          std::max(0.f, c.bottom_right - std::max(border.right, border.bottom)),
          std::max(0.f, c.bottom_left - std::max(border.left, border.bottom))};
}

bool any_border(const Edges<float>& e) {
  return e.top > 0 || e.right > 0 || e.bottom > 0 || e.left > 0;
}
}  // namespace

bool Window::Impl::inside_corners_and_border(const QRectF& box, const Edges<float>& border,
                                             Corners radii) const {
  const QRectF painted = logical_rect(dirty) & box;
  // A device pixel more for the antialiased edges of corners and border.
  const qreal edge = 1 / ratio;
  const qreal l = box.left(), t = box.top(), r = box.right(), b = box.bottom();
  const auto corner = [&](qreal x, qreal y, float radius, int dx, int dy) {
    const qreal size = radius + edge;
    return QRectF(dx > 0 ? x : x - size, dy > 0 ? y : y - size, size, size);
  };
  const QRectF edges[] = {
      QRectF(l, t, box.width(), border.top + edge),
      QRectF(l, b - border.bottom - edge, box.width(), border.bottom + edge),
      QRectF(l, t, border.left + edge, box.height()),
      QRectF(r - border.right - edge, t, border.right + edge, box.height()),
      corner(l, t, radii.top_left, 1, 1),
      corner(r, t, radii.top_right, -1, 1),
      corner(r, b, radii.bottom_right, -1, -1),
      corner(l, b, radii.bottom_left, 1, -1),
  };
  return std::ranges::none_of(edges, [&](const QRectF& e) { return e.intersects(painted); });
}

void Window::Impl::paint_box(const Bounds& b, const std::optional<Color>& background,
                             const Edges<float>& border, Color border_color, Corners radii) {
  QRectF r = to_rect(b);
  bool has_border = any_border(border) && !border_color.is_transparent();
  bool has_background = background && !background->is_transparent();
  if (!has_border && !has_background)
    return;
  ++painted_boxes;
  // The fill lies under the border, as a background does in CSS: the border's antialiased inner edge
  // then blends with the element's own fill, not with whatever is behind the element. (An element's
  // opacity fades fill and border together, as one group.)
  if (radii.any() && clipping && inside_corners_and_border(r, border, radii)) {
    // Away from its rounded corners and its border a box is its fill alone: the same pixels as the
    // rounded shape gives there, without laying out the whole shape.
    if (has_background)
      painter->fillRect(r, detail::to_qcolor(*background));
    return;
  }
  if (!radii.any()) {
    if (has_background)
      painter->fillRect(r, detail::to_qcolor(*background));
    if (has_border) {
      QColor c = detail::to_qcolor(border_color);
      if (border.top > 0)
        painter->fillRect(QRectF(r.left(), r.top(), r.width(), border.top), c);
      if (border.bottom > 0)
        painter->fillRect(QRectF(r.left(), r.bottom() - border.bottom, r.width(), border.bottom), c);
      float inner_top = r.top() + border.top, inner_height = r.height() - border.top - border.bottom;
      if (border.left > 0)
        painter->fillRect(QRectF(r.left(), inner_top, border.left, inner_height), c);
      if (border.right > 0)
        painter->fillRect(QRectF(r.right() - border.right, inner_top, border.right, inner_height), c);
    }
    return;
  }
  QPainterPath outer = rounded_path(r, radii);
  if (has_background)
    painter->fillPath(outer, detail::to_qcolor(*background));
  if (has_border) {
    QPainterPath ring = outer;
    ring.addPath(rounded_path(inside_border(r, border), inner_radii(radii, border)));
    ring.setFillRule(Qt::OddEvenFill);
    painter->fillPath(ring, detail::to_qcolor(border_color));
  }
}

void Window::Impl::prepaint_node(int n, const TextStyle& text) {
  Node& node = building->nodes[static_cast<std::size_t>(n)];
  if (CustomElement* custom = node.custom()) {
    current_text = &node.text;
    custom->prepaint(node.bounds, *self, app);
    return;
  }
  for (int c : node.children)
    prepaint_node(c, text);
}

void Window::Impl::record_node(int n, const TextStyle& text, const Bounds& clip) {
  Node& node = building->nodes[static_cast<std::size_t>(n)];
  if (node.clip.size.width <= 0 || node.clip.size.height <= 0)
    return;
  detail::Painted& p = node.painted;
  p.shown = true;
  switch (node.kind) {
    case Node::Kind::Text: {
      p.color = text.color;
      p.underline = text.underline;
      p.area = node.block->ink(node.bounds.left(), node.bounds.top(), node.size.width).intersect(clip);
      p.reach = p.area;
      return;
    }
    case Node::Kind::Custom: {
      current_text = &text;
      recording = &p.ops;
      node.custom()->paint(node.bounds, *self, app);
      recording = nullptr;
      current_text = nullptr;
      Bounds drawn;
      for (const auto& op : p.ops) {
        const auto* quad = std::get_if<Quad>(&op);
        const auto* line = std::get_if<detail::LineOp>(&op);
        drawn = detail::hull(
            drawn, quad ? quad->bounds
                        : line->line.layout()->ink(line->origin.x, line->origin.y, line->line_height));
      }
      p.area = drawn.intersect(clip);
      p.reach = p.area;
      return;
    }
    case Node::Kind::Div:
      break;
  }
  const Div* div = node.div();
  const Style* style = &node.style;
  Style hovered_style;
  if (div->parts().hover && hovered(node)) {
    hovered_style = node.style;
    div->parts().hover->apply_to(hovered_style);
    style = &hovered_style;
  }
  p.background = style->background;
  p.border = style->border;
  p.border_color = style->border_color;
  p.radii = style->corner_radii;
  p.opacity = style->opacity;
  p.clips = style->overflow_x != Overflow::Visible || style->overflow_y != Overflow::Visible;
  p.area = node.bounds.intersect(clip);
  Bounds inner_clip = clip;
  if (p.clips) {
    inner_clip = clip.intersect(
        Bounds::from_corners({node.bounds.left() + p.border.left, node.bounds.top() + p.border.top},
                             {node.bounds.right() - p.border.right, node.bounds.bottom() - p.border.bottom}));
  }
  TextStyle own_text;
  const TextStyle* inner_text = &text;
  if (!style->text.empty()) {
    own_text = text;
    style->text.apply_to(own_text);
    inner_text = &own_text;
  }
  p.reach = p.area;
  for (int c : node.children) {
    record_node(c, *inner_text, inner_clip);
    const detail::Painted& inside = building->nodes[static_cast<std::size_t>(c)].painted;
    if (inside.shown)
      p.reach = detail::hull(p.reach, inside.reach);
  }
  if (p.opacity < 1) {
    // The layer covers the visible part of the box and of everything in it.
    QRectF extent;
    const auto extend = [&](auto& self, int i) -> void {
      const Node& part = building->nodes[static_cast<std::size_t>(i)];
      if (part.clip.size.width > 0 && part.clip.size.height > 0)
        extent |= to_rect(part.clip);
      for (int c : part.children)
        self(self, c);
    };
    extend(extend, n);
    p.layer = QRectF(extent.topLeft() * ratio, extent.size() * ratio).toAlignedRect();
    const QRectF layer = logical_rect(p.layer);
    p.area =
        detail::hull(p.area, Bounds{{static_cast<float>(layer.x()), static_cast<float>(layer.y())},
                                    {static_cast<float>(layer.width()), static_cast<float>(layer.height())}});
    p.reach = detail::hull(p.reach, p.area);
  }
}

int Window::Impl::covering_box() const {
  const auto& nodes = building->nodes;
  const QRectF area = logical_rect(dirty);
  // Every device pixel of the area lies wholly inside the fill: none takes an antialiased edge.
  const qreal edge = 1 / ratio;
  for (int n = static_cast<int>(nodes.size()) - 1; n >= 0; --n) {
    const Node& node = nodes[static_cast<std::size_t>(n)];
    const detail::Painted& p = node.painted;
    if (node.kind != Node::Kind::Div || !p.shown || !p.background || p.background->a < 1 || p.opacity < 1)
      continue;
    const auto holds_area = [&](const QRectF& box, const Edges<float>& border, Corners radii) {
      return box.adjusted(edge, edge, -edge, -edge).contains(area) &&
             (!radii.any() || inside_corners_and_border(box, border, radii));
    };
    if (!holds_area(to_rect(node.bounds), p.border, p.radii))
      continue;
    // Painted from it on, the boxes around it are skipped: none may fade it, nor clip the area.
    bool plain = true;
    for (int a = node.parent; a >= 0 && plain; a = nodes[static_cast<std::size_t>(a)].parent) {
      const Node& outer = nodes[static_cast<std::size_t>(a)];
      const detail::Painted& around = outer.painted;
      plain = around.opacity >= 1 &&
              (!around.clips || holds_area(inside_border(to_rect(outer.bounds), around.border), {},
                                           inner_radii(around.radii, around.border)));
    }
    if (plain)
      return n;
  }
  return -1;
}

void Window::Impl::paint_over(int cover) {
  const auto& nodes = building->nodes;
  paint_node(cover, 1);
  for (int child = cover, parent = nodes[static_cast<std::size_t>(cover)].parent; parent >= 0;
       child = parent, parent = nodes[static_cast<std::size_t>(parent)].parent) {
    const std::vector<int>& children = nodes[static_cast<std::size_t>(parent)].children;
    for (auto later = std::find(children.begin(), children.end(), child) + 1; later != children.end();
         ++later)
      paint_node(*later, 1);
  }
}

void Window::Impl::paint_node(int n, float opacity) {
  Node& node = building->nodes[static_cast<std::size_t>(n)];
  const detail::Painted& p = node.painted;
  if (!p.shown || !touches_dirty(p.reach))
    return;
  switch (node.kind) {
    case Node::Kind::Text:
      painter->setOpacity(opacity);
      node.block->layout(node.size.width);
      node.block->paint(*painter, node.bounds.left(), node.bounds.top(), p.color, p.underline);
      return;
    case Node::Kind::Custom:
      painter->setOpacity(opacity);
      for (const auto& op : p.ops) {
        if (const auto* q = std::get_if<Quad>(&op)) {
          paint_box(q->bounds, q->background, q->border, q->border_color, q->corner_radii);
        } else {
          const auto& line = std::get<detail::LineOp>(op);
          line.line.layout()->paint(*painter, line.origin.x, line.origin.y, line.line_height);
        }
      }
      return;
    case Node::Kind::Div:
      break;
  }
  if (p.opacity < 1) {
    paint_group(n, opacity * p.opacity);
    return;
  }
  paint_div(n, opacity);
}

void Window::Impl::paint_div(int n, float opacity) {
  Node& node = building->nodes[static_cast<std::size_t>(n)];
  const detail::Painted& p = node.painted;
  painter->setOpacity(opacity);
  paint_box(node.bounds, p.background, p.border, p.border_color, p.radii);
  if (p.clips) {
    painter->save();
    painter->setClipPath(
        rounded_path(inside_border(to_rect(node.bounds), p.border), inner_radii(p.radii, p.border)),
        Qt::IntersectClip);
  }
  for (int c : node.children)
    paint_node(c, opacity);
  if (p.clips)
    painter->restore();
}

void Window::Impl::paint_group(int n, float opacity) {
  // The element and everything in it are drawn opaque into a layer of their own, which is then laid
  // over what lies beneath at the element's opacity: a label shows in its own colour on the faded fill,
  // not faded a second time over it.
  const QRect pixels = building->nodes[static_cast<std::size_t>(n)].painted.layer;
  if (pixels.isEmpty())
    return;
  QImage layer(pixels.size(), QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(ratio);
  layer.fill(Qt::transparent);
  const QPointF origin = QPointF(pixels.topLeft()) / ratio;
  {
    QPainter inside(&layer);
    inside.setRenderHints(painter->renderHints());
    inside.translate(-origin);
    if (clipping)
      inside.setClipRect(logical_rect(dirty));
    QPainter* outside = std::exchange(painter, &inside);
    paint_div(n, 1);
    painter = outside;
  }
  painter->setOpacity(opacity);
  painter->drawImage(origin, layer);
}

}  // namespace ui
