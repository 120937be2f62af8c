#include <algorithm>

#include "frame.hpp"

// Which part of the window a new frame must paint again: the nodes it draws differently from the frame
// before, at their old and their new places.
namespace ui::detail {

namespace {

bool empty(const Bounds& b) {
  return b.size.width <= 0 || b.size.height <= 0;
}

bool same_run(const TextRun& a, const TextRun& b) {
  return a.len == b.len && a.font == b.font && a.color == b.color && a.underline == b.underline;
}

bool same_line(const ShapedLine& a, const ShapedLine& b) {
  const LineLayout* x = a.layout();
  const LineLayout* y = b.layout();
  if (x == y)
    return true;
  if (!x || !y)
    return false;
  return x->text == y->text && x->font_size == y->font_size && x->width == y->width &&
         std::ranges::equal(x->runs, y->runs, same_run);
}

bool same_op(const PaintOp& a, const PaintOp& b) {
  if (a.index() != b.index())
    return false;
  if (const auto* quad = std::get_if<Quad>(&a))
    return *quad == std::get<Quad>(b);
  const auto& x = std::get<LineOp>(a);
  const auto& y = std::get<LineOp>(b);
  return x.origin == y.origin && x.line_height == y.line_height && same_line(x.line, y.line);
}

// Whether two nodes at the same place in trees of the same shape put the same pixels on screen by
// themselves (what lies inside them is compared node by node).
bool draws_alike(const Node& a, const Node& b) {
  const Painted& p = a.painted;
  const Painted& q = b.painted;
  if (p.shown != q.shown)
    return false;
  if (!p.shown)
    return true;
  if (a.bounds != b.bounds || p.area != q.area)
    return false;
  switch (a.kind) {
    case Node::Kind::Div:
      return p.background == q.background && p.border == q.border && p.border_color == q.border_color &&
             p.radii == q.radii && p.opacity == q.opacity && p.clips == q.clips && p.layer == q.layer;
    case Node::Kind::Text:
      // A block is kept from frame to frame for as long as its text and font stay the same.
      return a.block == b.block && p.color == q.color && p.underline == q.underline;
    case Node::Kind::Custom:
      return std::ranges::equal(p.ops, q.ops, same_op);
  }
  return false;
}

// What a text that now reads otherwise paints differently, when that is less than all of it: from where
// its new glyphs begin (a running timer changes its last digits only).
std::optional<Bounds> changed_part_of_text(const Node& a, const Node& b) {
  const Painted& p = a.painted;
  const Painted& q = b.painted;
  if (a.kind != Node::Kind::Text || !p.shown || !q.shown || a.bounds != b.bounds || p.color != q.color ||
      p.underline || q.underline || !a.block || !b.block) {
    return std::nullopt;
  }
  const auto from = TextBlock::same_pixels_before(*a.block, a.size.width, *b.block, b.size.width);
  if (!from)
    return std::nullopt;
  const Bounds both = hull(p.area, q.area);
  const float left = std::max(both.left(), a.bounds.left() + *from);
  if (left >= both.right())
    return Bounds{};
  return Bounds::from_corners({left, both.top()}, {both.right(), both.bottom()});
}

}  // namespace

Bounds hull(const Bounds& a, const Bounds& b) {
  if (empty(a))
    return b;
  if (empty(b))
    return a;
  return Bounds::from_corners({std::min(a.left(), b.left()), std::min(a.top(), b.top())},
                              {std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom())});
}

std::optional<Bounds> changed_area(const Frame& before, const Frame& after) {
  if (before.nodes.size() != after.nodes.size())
    return std::nullopt;
  Bounds changed;
  for (std::size_t i = 0; i < after.nodes.size(); ++i) {
    const Node& a = before.nodes[i];
    const Node& b = after.nodes[i];
    if (a.kind != b.kind || a.parent != b.parent)
      return std::nullopt;
    if (draws_alike(a, b))
      continue;
    if (auto part = changed_part_of_text(a, b)) {
      changed = hull(changed, *part);
      continue;
    }
    if (a.painted.shown)
      changed = hull(changed, a.painted.area);
    if (b.painted.shown)
      changed = hull(changed, b.painted.area);
  }
  return changed;
}

}  // namespace ui::detail
