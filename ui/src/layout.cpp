/*
 * Computes every node's border-box size and its offset inside its parent, then absolute rounded
 * bounds, clips and scroll positions. Layouter recurses through compute: a call with perform false
 * only measures and is memoised on the node by the four constraints it got, and one with perform
 * true also sets the children's offsets. Intrinsic widths are memoised apart. Each question put to
 * a text block is recorded in the frame in order. layout_frame replays those answers against the
 * previous frame and copies its sizes when nothing changed. place runs afterwards on either path.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "frame.hpp"

// The flexbox subset the views use: block stacking, flex rows and columns with gaps, padding, borders,
// margins (auto included), px and % sizes, min/max sizes, grow/shrink/basis, justify and align.
// Sizes are border-box. Results are rounded to whole pixels at the end, edge by edge.
namespace ui::detail {

namespace {

using Opt = std::optional<float>;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

float horizontal_extras(const Style& s) {
  return s.padding.left + s.padding.right + s.border.left + s.border.right;
}
float vertical_extras(const Style& s) {
  return s.padding.top + s.padding.bottom + s.border.top + s.border.bottom;
}
float margin_px(const Length& l) {
  return l.resolve(std::nullopt).value_or(0.f);
}

// The maximum is applied first and the minimum last, so the minimum wins when they conflict: v 50,
// min 80, max 60 gives 60, then 80.
float clamp_size(float v, Opt min, Opt max) {
  if (max)
    v = std::min(v, *max);
  if (min)
    v = std::max(v, *min);
  return v;
}

// Compares the memo keys of compute: two empty optionals match, and one empty and one set do not.
bool same(const Opt& a, const Opt& b) {
  return a.has_value() == b.has_value() && (!a || *a == *b);
}

class Layouter {
 public:
  explicit Layouter(Frame& f) : f_(f) {}

  Node& node(int n) { return f_.nodes[static_cast<std::size_t>(n)]; }

  // The result is kept on the node, so later calls during this layout return it without asking the
  // children again.
  float max_content(int n) {
    Node& nd = node(n);
    if (!nd.max_content)
      nd.max_content = intrinsic(n, true);
    return *nd.max_content;
  }
  float min_content(int n) {
    Node& nd = node(n);
    if (!nd.min_content)
      nd.min_content = intrinsic(n, false);
    return *nd.min_content;
  }

  // The border-box size of node n. kw/kh: sizes the parent has fixed; pw/ph: the parent's content box
  // (for percentages). With `perform`, children get their final offsets.
  Size compute(int n, Opt kw, Opt kh, Opt pw, Opt ph, bool perform) {
    {
      // Only measuring calls use the cache; a performing call always runs so it can set the
      // children's offsets. The key holds all four constraints, because a percentage or a fixed
      // size from the parent changes the result.
      Node& nd = node(n);
      if (!perform && nd.measured && same(nd.measured->w, kw) && same(nd.measured->h, kh) &&
          same(nd.measured->pw, pw) && same(nd.measured->ph, ph)) {
        return nd.measured->size;
      }
    }
    const Style& s = node(n).style;
    float ex = horizontal_extras(s);
    float ey = vertical_extras(s);
    Opt minw = s.min_width.resolve(pw), maxw = s.max_width.resolve(pw);
    Opt minh = s.min_height.resolve(ph), maxh = s.max_height.resolve(ph);
    // A size the parent fixed overrides the node's own width, and either is clamped and kept at
    // least as large as its padding and border: width 10 with 24 of extras gives 24.
    Opt w = kw ? kw : s.width.resolve(pw);
    Opt h = kh ? kh : s.height.resolve(ph);
    if (w)
      w = std::max(clamp_size(*w, minw, maxw), ex);
    if (h)
      h = std::max(clamp_size(*h, minh, maxh), ey);

    Size size;
    switch (node(n).kind) {
      case Node::Kind::Text: {
        // Without a given width a text takes its widest line, and its height is asked for that
        // width; the block is laid out for real only when performing.
        float width = w ? *w : text_max_content(n);
        float height = h ? *h : text_height_for(n, width);
        if (perform)
          node(n).block->layout(width);
        size = {width, height};
        break;
      }
      case Node::Kind::Custom:
        // A custom element has no content to measure, so without a given size it is only as large
        // as its padding and border.
        size = {w.value_or(ex), h.value_or(ey)};
        break;
      case Node::Kind::Div:
        if (s.display == Display::Flex) {
          size = flex(n, w, h, minw, maxw, minh, maxh, perform);
        } else {
          size = block(n, w, h, minw, maxw, minh, maxh, perform);
        }
        break;
    }
    // Measurements are cached; the size is stored either way so place reads the last one computed,
    // which on the performing pass is the final one.
    if (!perform)
      node(n).measured = Node::Measured{kw, kh, pw, ph, size};
    node(n).size = size;
    return size;
  }

 private:
  // A text's measures, noted in the frame as they are asked for.
  float text_max_content(int n) {
    return told(n, TextAnswer::Ask::MaxContent, 0, node(n).block->max_content());
  }
  float text_min_content(int n) {
    return told(n, TextAnswer::Ask::MinContent, 0, node(n).block->min_content());
  }
  float text_height_for(int n, float width) {
    return told(n, TextAnswer::Ask::HeightFor, width, node(n).block->height_for(width));
  }
  // Answers are appended in the order asked, which lays_out_as later replays against the next
  // frame's blocks.
  float told(int n, TextAnswer::Ask ask, float width, float answer) {
    f_.text_answers.push_back({n, ask, width, answer});
    return answer;
  }

  // The automatic minimum width of a flex item: what its content needs, never more than its own width.
  float automatic_min_width(int n) {
    // With content_only, intrinsic measures past the node's own fixed width, and the fixed width
    // then caps it: content 120 with width 80 gives 80.
    float content = intrinsic(n, false, true);
    if (auto fixed = node(n).style.width.resolve(std::nullopt))
      content = std::min(content, *fixed);
    return content;
  }

  // A fixed width stands in for the content unless content_only is set. Row children add their
  // contributions and gaps; the children of any other box take the widest. Example: a row with
  // children of 30 and 40 and a gap of 8, padded 10 on each side, gives 30+8+40+20 = 98.
  float intrinsic(int n, bool max, bool content_only = false) {
    Node& nd = node(n);
    const Style& s = nd.style;
    if (auto fixed = s.width.resolve(std::nullopt); fixed && !content_only)
      return *fixed;
    float extras = horizontal_extras(s);
    float content = 0;
    switch (nd.kind) {
      case Node::Kind::Text:
        content = max ? text_max_content(n) : text_min_content(n);
        break;
      case Node::Kind::Custom:
        break;
      case Node::Kind::Div: {
        bool row = s.display == Display::Flex && s.direction == FlexDirection::Row;
        const auto& children = nd.children;  // nodes are not added during layout
        for (std::size_t i = 0; i < children.size(); ++i) {
          const Style& cs = node(children[i]).style;
          float contribution = (max ? max_content(children[i]) : min_content(children[i]));
          contribution = clamp_size(contribution, cs.min_width.resolve(std::nullopt),
                                    cs.max_width.resolve(std::nullopt));
          contribution += margin_px(cs.margin.left) + margin_px(cs.margin.right);
          if (row) {
            content += contribution + (i > 0 ? s.gap_x : 0);
          } else {
            content = std::max(content, contribution);
          }
        }
        break;
      }
    }
    return clamp_size(content + extras, s.min_width.resolve(std::nullopt), s.max_width.resolve(std::nullopt));
  }

  Size block(int n, Opt w, Opt h, Opt minw, Opt maxw, Opt minh, Opt maxh, bool perform) {
    const Style& s = node(n).style;
    float ex = horizontal_extras(s), ey = vertical_extras(s);
    // A block with no given width takes its max-content width within its limits, not the parent's
    // width.
    float width = w ? *w : clamp_size(max_content(n), minw, maxw);
    float inner_w = std::max(0.f, width - ex);
    Opt inner_h = h ? Opt(std::max(0.f, *h - ey)) : std::nullopt;
    float y = 0;
    const auto& children = node(n).children;
    for (int c : children) {
      const Style& cs = node(c).style;
      bool left_auto = cs.margin.left.is_auto(), right_auto = cs.margin.right.is_auto();
      float ml = margin_px(cs.margin.left), mr = margin_px(cs.margin.right);
      float mt = margin_px(cs.margin.top), mb = margin_px(cs.margin.bottom);
      Opt cw = cs.width.resolve(inner_w);
      Opt cminw = cs.min_width.resolve(inner_w), cmaxw = cs.max_width.resolve(inner_w);
      // A child without a width fills the inner width less its margins; margin_px counts an auto
      // margin, which has no length, as zero here.
      float child_w = clamp_size(cw ? *cw : inner_w - ml - mr, cminw, cmaxw);
      float free = inner_w - child_w - ml - mr;
      // Auto margins take the room left over: with 100 free and both auto each side gets 50; with
      // only the left auto it takes all 100 and pushes the child right.
      if (left_auto && right_auto) {
        ml = mr = std::max(0.f, free) / 2;
      } else if (left_auto) {
        ml = std::max(0.f, free);
      }
      // Children get their width fixed and their height left free, and percentages resolve against
      // this box's inner size.
      Size cs_size = compute(c, child_w, std::nullopt, inner_w, inner_h, perform);
      if (perform)
        node(c).offset = {s.border.left + s.padding.left + ml, s.border.top + s.padding.top + y + mt};
      y += mt + cs_size.height + mb;
    }
    // Without a given height the box is as tall as its stacked children, within its limits;
    // content_height keeps the unclamped stack for scrolling.
    float height = h ? *h : clamp_size(y + ey, minh, maxh);
    if (perform)
      node(n).content_height = y + ey;
    return {width, height};
  }

  // base is the flex basis, hyp the basis clamped to min and max, target the resolved main size.
  // The m_ fields are main-axis margins and the c_ fields cross-axis margins, each flagged when
  // auto.
  struct Item {
    int n = 0;
    float base = 0, hyp = 0, min = 0, max = kInfinity, target = 0;
    float m_start = 0, m_end = 0, c_start = 0, c_end = 0;
    bool ms_auto = false, me_auto = false, cs_auto = false, ce_auto = false;
    bool frozen = false;
    float cross = 0;
  };

  Size flex(int n, Opt w, Opt h, Opt minw, Opt maxw, Opt minh, Opt maxh, bool perform) {
    const Style& s = node(n).style;
    bool row = s.direction == FlexDirection::Row;
    float ex = horizontal_extras(s), ey = vertical_extras(s);
    // A column with no height is left open here and sized to its items further down.
    if (row && !w) {
      // No width from the parent: size to the content.
      w = clamp_size(max_content(n), minw, maxw);
    }
    Opt inner_w, inner_h;
    if (w)
      inner_w.emplace(std::max(0.f, *w - ex));
    if (h)
      inner_h.emplace(std::max(0.f, *h - ey));
    const Opt& inner_main = row ? inner_w : inner_h;
    const Opt& inner_cross = row ? inner_h : inner_w;
    float gap = row ? s.gap_x : s.gap_y;
    const auto& children = node(n).children;
    // A frame is laid out without allocating: a box of a few children keeps its items on the stack.
    std::array<Item, 16> few;
    std::vector<Item> many;
    if (children.size() > few.size())
      many.resize(children.size());
    // The span covers only as many items as there are children, and they are filled in child
    // order.
    const std::span<Item> items = many.empty() ? std::span(few).first(children.size()) : std::span(many);
    std::size_t added = 0;

    // The cross size a column item is measured at before its main size is known.
    auto column_item_width = [&](int c, const Item& it) -> Opt {
      const Style& cs = node(c).style;
      if (auto cw = cs.width.resolve(inner_w))
        return cw;
      float margins = it.c_start + it.c_end;
      if (s.align_items == Align::Stretch && !it.cs_auto && !it.ce_auto && inner_w)
        return *inner_w - margins;
      float fit = max_content(c);
      if (inner_w)
        fit = std::min(fit, std::max(min_content(c), *inner_w - margins));
      return fit;
    };

    for (int c : children) {
      const Style& cs = node(c).style;
      Item it;
      it.n = c;
      const Length& ms = row ? cs.margin.left : cs.margin.top;
      const Length& me = row ? cs.margin.right : cs.margin.bottom;
      const Length& xs = row ? cs.margin.top : cs.margin.left;
      const Length& xe = row ? cs.margin.bottom : cs.margin.right;
      it.ms_auto = ms.is_auto(), it.me_auto = me.is_auto(), it.cs_auto = xs.is_auto(),
      it.ce_auto = xe.is_auto();
      it.m_start = margin_px(ms), it.m_end = margin_px(me), it.c_start = margin_px(xs),
      it.c_end = margin_px(xe);

      // The basis comes from flex_basis, then the main-axis size; failing both it is the content:
      // the max-content width in a row, the height measured at the item's width in a column.
      Opt basis = cs.flex_basis.resolve(inner_main);
      if (!basis)
        basis = (row ? cs.width : cs.height).resolve(inner_main);
      bool content_based = !basis;
      float content_main = 0;
      auto measure_content = [&] {
        if (row)
          return max_content(c);
        return compute(c, column_item_width(c, it), std::nullopt, inner_w, inner_h, false).height;
      };
      if (content_based) {
        content_main = measure_content();
        basis = content_main;
      }
      it.base = *basis;
      Opt min_main = (row ? cs.min_width : cs.min_height).resolve(inner_main);
      Opt max_main = (row ? cs.max_width : cs.max_height).resolve(inner_main);
      if (!min_main) {
        // An item whose overflow is visible never shrinks below its content.
        Overflow overflow = row ? cs.overflow_x : cs.overflow_y;
        if (overflow == Overflow::Visible) {
          // A column item measured for its basis reuses that height instead of measuring again.
          min_main = row ? automatic_min_width(c) : (content_based ? content_main : measure_content());
        } else {
          min_main = 0.f;
        }
      }
      it.min = *min_main;
      it.max = max_main.value_or(kInfinity);
      // Example: base 300 with max 250 gives hyp 250, which resolve_flexible treats as already
      // frozen when growing.
      it.hyp = clamp_size(it.base, it.min, it.max);
      items[added++] = it;
    }

    float gaps = items.empty() ? 0 : gap * static_cast<float>(items.size() - 1);
    float outer_hyp = gaps;
    for (auto& it : items)
      outer_hyp += it.hyp + it.m_start + it.m_end;
    float main_size = inner_main ? *inner_main : outer_hyp - 0;
    // Example: items totalling 300 with 20 of extras and a max of 250 give a main size of 230.
    if (!inner_main) {
      // Size to the content, within the box's own limits.
      Opt lo = row ? minw : minh, hi = row ? maxw : maxh;
      float extras = row ? ex : ey;
      main_size = clamp_size(outer_hyp + extras, lo, hi) - extras;
    }
    // The gaps are taken out first, so only the room between them is shared among the items.
    resolve_flexible(items, main_size - gaps);

    // Cross sizes.
    float line_cross = 0;
    for (auto& it : items) {
      const Style& cs = node(it.n).style;
      // A row item's height is measured at its resolved width, since wrapping text grows taller
      // when narrower.
      Opt explicit_cross = (row ? cs.height : cs.width).resolve(inner_cross);
      if (explicit_cross) {
        it.cross = *explicit_cross;
      } else if (row) {
        it.cross = compute(it.n, it.target, std::nullopt, inner_w, inner_h, false).height;
      } else {
        it.cross = *column_item_width(it.n, it);
      }
      line_cross = std::max(line_cross, it.cross + it.c_start + it.c_end);
    }
    float cross_size = inner_cross ? *inner_cross : line_cross;
    if (!inner_cross) {
      Opt lo = row ? minh : minw, hi = row ? maxh : maxw;
      float extras = row ? ey : ex;
      cross_size = clamp_size(line_cross + extras, lo, hi) - extras;
    }
    for (auto& it : items) {
      const Style& cs = node(it.n).style;
      bool explicit_cross = !(row ? cs.height : cs.width).is_auto();
      // Stretch overrides the measured cross size, but only where the item sets no cross size and
      // has no auto cross margins.
      if (s.align_items == Align::Stretch && !explicit_cross && !it.cs_auto && !it.ce_auto) {
        Opt lo = (row ? cs.min_height : cs.min_width).resolve(inner_cross);
        Opt hi = (row ? cs.max_height : cs.max_width).resolve(inner_cross);
        it.cross = clamp_size(cross_size - it.c_start - it.c_end, lo, hi);
      }
    }

    // Place along the main axis.
    float used = gaps;
    int auto_margins = 0;
    for (auto& it : items) {
      used += it.target + it.m_start + it.m_end;
      auto_margins += (it.ms_auto ? 1 : 0) + (it.me_auto ? 1 : 0);
    }
    // Positive free space goes to auto margins in equal shares. Otherwise justify places the
    // items, and a negative free space with Center gives a negative lead, so the items overflow
    // evenly on both ends.
    float free = main_size - used;
    float lead = 0, between = gap;
    if (auto_margins > 0 && free > 0) {
      float share = free / static_cast<float>(auto_margins);
      for (auto& it : items) {
        if (it.ms_auto)
          it.m_start = share;
        if (it.me_auto)
          it.m_end = share;
      }
    } else {
      switch (s.justify) {
        case Justify::Start:
          break;
        case Justify::Center:
          lead = free / 2;
          break;
        case Justify::End:
          lead = free;
          break;
        case Justify::SpaceBetween:
          if (items.size() > 1 && free > 0)
            between = gap + free / static_cast<float>(items.size() - 1);
          break;
      }
    }

    float start_main = row ? s.border.left + s.padding.left : s.border.top + s.padding.top;
    float start_cross = row ? s.border.top + s.padding.top : s.border.left + s.padding.left;
    float pos = lead;
    float extent = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      auto& it = items[i];
      if (i > 0)
        pos += between;
      pos += it.m_start;
      // Auto cross margins take precedence over align_items; Start and Stretch leave the item at
      // its start margin.
      float cross_free = cross_size - it.cross - it.c_start - it.c_end;
      float cross_pos = it.c_start;
      if (it.cs_auto && it.ce_auto) {
        cross_pos += std::max(0.f, cross_free) / 2;
      } else if (it.cs_auto) {
        cross_pos += std::max(0.f, cross_free);
      } else if (!it.ce_auto) {
        if (s.align_items == Align::Center)
          cross_pos += cross_free / 2;
        if (s.align_items == Align::End)
          cross_pos += cross_free;
      }
      if (perform) {
        // The final pass fixes both sizes so the item lays out its own children exactly at the
        // resolved sizes.
        Size sz =
            compute(it.n, row ? it.target : it.cross, row ? it.cross : it.target, inner_w, inner_h, true);
        (void)sz;
        node(it.n).offset = row ? Point{start_main + pos, start_cross + cross_pos}
                                : Point{start_cross + cross_pos, start_main + pos};
      }
      pos += it.target + it.m_end;
      extent = std::max(extent, pos);
    }
    // A size the parent fixed replaces the computed one on that axis.
    float width = row ? main_size + ex : cross_size + ex;
    float height = row ? cross_size + ey : main_size + ey;
    if (w)
      width = *w;
    if (h)
      height = *h;
    // A column's content height runs to the end of its last item, so a scrolling column can reach
    // it.
    if (perform)
      node(n).content_height = row ? height : extent + ey;
    return {width, height};
  }

  // Grows or shrinks the items to fill `space` (the main size less the gaps), honouring their limits.
  void resolve_flexible(std::span<Item> items, float space) {
    // It grows when the items' outer hypothetical sizes fall short of the space, and shrinks
    // otherwise.
    float outer = 0;
    for (auto& it : items)
      outer += it.hyp + it.m_start + it.m_end;
    bool grow = outer < space;
    for (auto& it : items) {
      const Style& cs = node(it.n).style;
      float factor = grow ? cs.flex_grow : cs.flex_shrink;
      it.target = it.hyp;
      // Items with a zero factor, or whose limits already moved them against the direction of
      // flexing, stay at their hypothetical size.
      it.frozen = factor == 0 || (grow && it.base > it.hyp) || (!grow && it.base < it.hyp);
      if (!it.frozen)
        it.target = it.base;
    }
    // The rounds are capped at one more than the number of items, and stop early once every item
    // is frozen.
    for (int round = 0; round <= static_cast<int>(items.size()); ++round) {
      float used = 0, factors = 0;
      bool any = false;
      for (auto& it : items) {
        used += (it.frozen ? it.target : it.base) + it.m_start + it.m_end;
        if (it.frozen)
          continue;
        any = true;
        const Style& cs = node(it.n).style;
        // Shrinking is weighted by the base: bases 100 and 300 with shrink 1 and 80 too much lose
        // 20 and 60.
        factors += grow ? cs.flex_grow : cs.flex_shrink * it.base;
      }
      if (!any)
        break;
      float remaining = space - used;
      if (grow) {
        float sum_grow = 0;
        for (auto& it : items) {
          if (!it.frozen)
            sum_grow += node(it.n).style.flex_grow;
        }
        // Grow factors summing below 1 share only that fraction of the room: a lone grow of 0.5
        // with 100 free takes 50.
        if (sum_grow < 1)
          remaining *= sum_grow;
      }
      float violation = 0;
      for (auto& it : items) {
        if (it.frozen)
          continue;
        const Style& cs = node(it.n).style;
        float share = grow ? cs.flex_grow : cs.flex_shrink * it.base;
        float unclamped = it.base + (factors > 0 ? remaining * share / factors : 0);
        it.target = clamp_size(unclamped, it.min, it.max);
        // The summed clamp adjustments decide what freezes: a positive total freezes items held at
        // their minimum, a negative one those held at their maximum, and zero freezes all.
        violation += it.target - unclamped;
      }
      for (auto& it : items) {
        if (it.frozen)
          continue;
        float unclamped_sign = it.target - it.base;
        (void)unclamped_sign;
        if (violation == 0 || (violation > 0 && it.target == it.min) ||
            (violation < 0 && it.target == it.max)) {
          it.frozen = true;
        }
      }
    }
  }

  Frame& f_;
};

// Edges are rounded separately so adjacent boxes share pixels: x 10.4 and width 20.3 give left 10
// and right round(30.7) = 31, so width 21. Children are clipped by this box when either axis is
// not visible. Only keyed Scroll boxes scroll: the stored offset is clamped to 0 through
// content_height less the height, and shifts the children up.
void place(Frame& frame, int n, Point parent_origin, const Bounds& parent_clip,
           const std::function<float(const std::string&)>& scroll_offset) {
  Node& nd = frame.nodes[static_cast<std::size_t>(n)];
  Point abs{parent_origin.x + nd.offset.x, parent_origin.y + nd.offset.y};
  float l = std::round(abs.x), t = std::round(abs.y);
  nd.bounds = {{l, t}, {std::round(abs.x + nd.size.width) - l, std::round(abs.y + nd.size.height) - t}};
  nd.clip = nd.bounds.intersect(parent_clip);
  Bounds child_clip = parent_clip;
  if (nd.style.overflow_x != Overflow::Visible || nd.style.overflow_y != Overflow::Visible) {
    child_clip = nd.clip;
  }
  nd.scroll_y = 0;
  if (nd.style.overflow_y == Overflow::Scroll && !nd.key.empty()) {
    float limit = std::max(0.f, nd.content_height - nd.size.height);
    nd.scroll_y = std::clamp(scroll_offset(nd.key), 0.f, limit);
  }
  Point origin{abs.x, abs.y - nd.scroll_y};
  for (int c : nd.children)
    place(frame, c, origin, child_clip, scroll_offset);
}

// The style fields the layout reads (painting and text attributes aside).
bool same_layout_style(const Style& a, const Style& b) {
  return a.display == b.display && a.direction == b.direction && a.gap_x == b.gap_x && a.gap_y == b.gap_y &&
         a.padding == b.padding && a.margin == b.margin && a.border == b.border && a.width == b.width &&
         a.height == b.height && a.min_width == b.min_width && a.min_height == b.min_height &&
         a.max_width == b.max_width && a.max_height == b.max_height && a.flex_grow == b.flex_grow &&
         a.flex_shrink == b.flex_shrink && a.flex_basis == b.flex_basis && a.justify == b.justify &&
         a.align_items == b.align_items && a.overflow_x == b.overflow_x && a.overflow_y == b.overflow_y;
}

// Puts the recorded question again to another block, so its answer can be compared with the one
// the earlier layout used.
float answer_of(TextBlock& block, const TextAnswer& asked) {
  switch (asked.ask) {
    case TextAnswer::Ask::MaxContent:
      return block.max_content();
    case TextAnswer::Ask::MinContent:
      return block.min_content();
    case TextAnswer::Ask::HeightFor:
      return block.height_for(asked.width);
  }
  return -1;
}

// Whether laying out `next` would go exactly as laying out `before` went: the layout is a function of the
// tree's shape, the boxes' layout styles, the window's size and what the texts answer.
bool lays_out_as(const Frame& before, Frame& next, Size viewport) {
  // A frame never laid out has no laid_for, so it never matches.
  if (before.laid_for != viewport || before.nodes.size() != next.nodes.size())
    return false;
  for (std::size_t i = 0; i < next.nodes.size(); ++i) {
    const Node& a = before.nodes[i];
    const Node& b = next.nodes[i];
    // In pre-order, the same parents make the same children in the same order.
    if (a.kind != b.kind || a.parent != b.parent || !same_layout_style(a.style, b.style))
      return false;
  }
  for (const TextAnswer& asked : before.text_answers) {
    const auto i = static_cast<std::size_t>(asked.node);
    // Nodes sharing the same block are taken to answer as before, and only different blocks are
    // asked again.
    if (before.nodes[i].block != next.nodes[i].block &&
        answer_of(*next.nodes[i].block, asked) != asked.answer)
      return false;
  }
  return true;
}

}  // namespace

void layout_frame(Frame& frame, Size viewport, float rem_size,
                  const std::function<float(const std::string&)>& scroll_offset, const Frame* before) {
  (void)rem_size;
  if (frame.nodes.empty())
    return;
  // Only offsets, sizes and content heights are copied; the answers are carried over too, so the
  // next frame can be compared with this one.
  if (before && lays_out_as(*before, frame, viewport)) {
    for (std::size_t i = 0; i < frame.nodes.size(); ++i) {
      const Node& a = before->nodes[i];
      Node& b = frame.nodes[i];
      b.offset = a.offset;
      b.size = a.size;
      b.content_height = a.content_height;
    }
    frame.text_answers = before->text_answers;
  } else {
    frame.text_answers.clear();
    Layouter layouter(frame);
    // The root fills the window unless it sizes itself.
    const Style& root = frame.nodes[0].style;
    // Percentages on the root resolve against the window. A root without a height is sized by its
    // content.
    std::optional<float> w = root.width.resolve(viewport.width);
    std::optional<float> h = root.height.resolve(viewport.height);
    layouter.compute(0, w.value_or(viewport.width), h, viewport.width, viewport.height, true);
  }
  // Both paths record the viewport. place runs every time because scroll offsets can change
  // without any change in layout.
  frame.laid_for = viewport;
  // The root has no parent to set its offset, so it sits at the window's corner.
  frame.nodes[0].offset = {};
  place(frame, 0, {0, 0}, Bounds{{0, 0}, viewport}, scroll_offset);
}

}  // namespace ui::detail
