/*
 * Gives elements their text ids, turns plain strings into text elements and lets each element kind
 * hand itself to the frame builder. It also defines the chainable `Div` builders. Each `expand`
 * override calls the `FrameBuilder` overload for its own static type, so the builder chooses how a
 * node is made by element kind. The builders only fill the div's `parts_` (style, handlers,
 * children), and the frame builder reads them when the div is expanded. Children go through
 * `add_child`, which drops empty elements.
 */
#include "ui/element.hpp"

#include <fmt/format.h>

#include "frame.hpp"

namespace ui {

// An id with an index prints as "name:index", for example "row:3", and one without prints as its
// bare name. These strings make up the frame keys of identified boxes.
std::string ElementId::to_string() const {
  return index ? fmt::format("{}:{}", name, *index) : name;
}

// A string becomes an element holding a `TextElement`, so text can be passed wherever an
// `AnyElement` is expected.
AnyElement::AnyElement(std::string text) : element_(std::make_unique<TextElement>(std::move(text))) {}

// The four `expand` bodies look alike, but `*this` has a different type in each, so overload
// resolution picks a different builder member. Without these overrides the builder could not tell
// the element kinds apart.
void Div::expand(detail::FrameBuilder& frame, int parent) {
  frame.expand(*this, parent);
}
void TextElement::expand(detail::FrameBuilder& frame, int parent) {
  frame.expand(*this, parent);
}
void CustomElement::expand(detail::FrameBuilder& frame, int parent) {
  frame.expand(*this, parent);
}
// A view's expansion renders its tree and expands that in the view's place (see frame.cpp).
void detail::ViewElement::expand(FrameBuilder& frame, int parent) {
  frame.expand(*this, parent);
}

// Every builder sets one thing and hands the element back.
#define UI_DIV_SETTER(signature, body) \
  Div&& Div::signature&& {             \
    body;                              \
    return std::move(*this);           \
  }

// Each builder is rvalue-qualified and returns `Div&&`, so calls chain on a temporary, as in
// `Div().flex_row().gap(...)`. Several builders set more than one field. `gap` sets both axes,
// `flex_row` and `flex_col` also set `display`, `overflow_hidden` sets both axes, and `p`,
// `border` and `rounded` set all four sides or corners. Handler builders append rather than
// replace, so several click listeners can coexist. `children` skips empty elements just as
// `add_child` does.
UI_DIV_SETTER(id(ElementId v), parts_.id = std::move(v))
UI_DIV_SETTER(key_context(std::string v), parts_.key_context = std::move(v))
UI_DIV_SETTER(track_focus(const FocusHandle& v), parts_.focus = v)

UI_DIV_SETTER(block(), parts_.style.display = Display::Block)
UI_DIV_SETTER(flex(), parts_.style.display = Display::Flex)
UI_DIV_SETTER(flex_row(), parts_.style.display = Display::Flex; parts_.style.direction = FlexDirection::Row)
UI_DIV_SETTER(flex_col(), parts_.style.display = Display::Flex;
              parts_.style.direction = FlexDirection::Column)
UI_DIV_SETTER(gap(Pixels v), parts_.style.gap_x = parts_.style.gap_y = v.value)
UI_DIV_SETTER(gap_x(Pixels v), parts_.style.gap_x = v.value)
UI_DIV_SETTER(gap_y(Pixels v), parts_.style.gap_y = v.value)
UI_DIV_SETTER(p(Pixels v), parts_.style.padding = Edges<float>::all(v.value))
UI_DIV_SETTER(px(Pixels v), parts_.style.padding.left = parts_.style.padding.right = v.value)
UI_DIV_SETTER(py(Pixels v), parts_.style.padding.top = parts_.style.padding.bottom = v.value)
UI_DIV_SETTER(pt(Pixels v), parts_.style.padding.top = v.value)
UI_DIV_SETTER(pr(Pixels v), parts_.style.padding.right = v.value)
UI_DIV_SETTER(pb(Pixels v), parts_.style.padding.bottom = v.value)
UI_DIV_SETTER(pl(Pixels v), parts_.style.padding.left = v.value)
UI_DIV_SETTER(m(Length v), parts_.style.margin = Edges<Length>::all(v))
UI_DIV_SETTER(mx(Length v), parts_.style.margin.left = parts_.style.margin.right = v)
UI_DIV_SETTER(my(Length v), parts_.style.margin.top = parts_.style.margin.bottom = v)
UI_DIV_SETTER(mt(Length v), parts_.style.margin.top = v)
UI_DIV_SETTER(mr(Length v), parts_.style.margin.right = v)
UI_DIV_SETTER(mb(Length v), parts_.style.margin.bottom = v)
UI_DIV_SETTER(ml(Length v), parts_.style.margin.left = v)
UI_DIV_SETTER(w(Length v), parts_.style.width = v)
UI_DIV_SETTER(h(Length v), parts_.style.height = v)
UI_DIV_SETTER(min_w(Length v), parts_.style.min_width = v)
UI_DIV_SETTER(min_h(Length v), parts_.style.min_height = v)
UI_DIV_SETTER(max_w(Length v), parts_.style.max_width = v)
UI_DIV_SETTER(max_h(Length v), parts_.style.max_height = v)
UI_DIV_SETTER(flex_grow(float v), parts_.style.flex_grow = v)
UI_DIV_SETTER(flex_shrink(float v), parts_.style.flex_shrink = v)
UI_DIV_SETTER(flex_basis(Length v), parts_.style.flex_basis = v)
UI_DIV_SETTER(justify_start(), parts_.style.justify = Justify::Start)
UI_DIV_SETTER(justify_center(), parts_.style.justify = Justify::Center)
UI_DIV_SETTER(justify_end(), parts_.style.justify = Justify::End)
UI_DIV_SETTER(justify_between(), parts_.style.justify = Justify::SpaceBetween)
UI_DIV_SETTER(items_start(), parts_.style.align_items = Align::Start)
UI_DIV_SETTER(items_center(), parts_.style.align_items = Align::Center)
UI_DIV_SETTER(items_end(), parts_.style.align_items = Align::End)
UI_DIV_SETTER(items_stretch(), parts_.style.align_items = Align::Stretch)
UI_DIV_SETTER(overflow_hidden(), parts_.style.overflow_x = parts_.style.overflow_y = Overflow::Hidden)
UI_DIV_SETTER(overflow_x_hidden(), parts_.style.overflow_x = Overflow::Hidden)
UI_DIV_SETTER(overflow_y_hidden(), parts_.style.overflow_y = Overflow::Hidden)
UI_DIV_SETTER(overflow_y_scroll(), parts_.style.overflow_y = Overflow::Scroll)

UI_DIV_SETTER(bg(Color v), parts_.style.background = v)
UI_DIV_SETTER(border(Pixels v), parts_.style.border = Edges<float>::all(v.value))
UI_DIV_SETTER(border_t(Pixels v), parts_.style.border.top = v.value)
UI_DIV_SETTER(border_r(Pixels v), parts_.style.border.right = v.value)
UI_DIV_SETTER(border_b(Pixels v), parts_.style.border.bottom = v.value)
UI_DIV_SETTER(border_l(Pixels v), parts_.style.border.left = v.value)
UI_DIV_SETTER(border_color(Color v), parts_.style.border_color = v)
UI_DIV_SETTER(rounded(Pixels v), parts_.style.corner_radii = Corners::all(v.value))
UI_DIV_SETTER(rounded_tl(Pixels v), parts_.style.corner_radii.top_left = v.value)
UI_DIV_SETTER(rounded_tr(Pixels v), parts_.style.corner_radii.top_right = v.value)
UI_DIV_SETTER(rounded_br(Pixels v), parts_.style.corner_radii.bottom_right = v.value)
UI_DIV_SETTER(rounded_bl(Pixels v), parts_.style.corner_radii.bottom_left = v.value)
UI_DIV_SETTER(opacity(float v), parts_.style.opacity = v)
UI_DIV_SETTER(cursor(Cursor v), parts_.style.cursor = v)
UI_DIV_SETTER(hover(StyleRefinement v), parts_.hover = std::move(v))

UI_DIV_SETTER(font_family(std::string v), parts_.style.text.font_family = std::move(v))
UI_DIV_SETTER(text_size(AbsoluteLength v), parts_.style.text.font_size = v)
UI_DIV_SETTER(font_weight(int v), parts_.style.text.font_weight = v)
UI_DIV_SETTER(text_color(Color v), parts_.style.text.color = v)
UI_DIV_SETTER(line_height(Length v), parts_.style.text.line_height = v)
UI_DIV_SETTER(underline(Underline v), parts_.style.text.underline = v)
UI_DIV_SETTER(font_features(std::vector<FontFeature> v), parts_.style.text.font_features = std::move(v))

UI_DIV_SETTER(on_click(Listener<ClickEvent> fn), parts_.click.push_back(std::move(fn)))
UI_DIV_SETTER(on_mouse_down(MouseButton b, Listener<MouseDownEvent> fn),
              parts_.mouse_down.emplace_back(b, std::move(fn)))
UI_DIV_SETTER(on_mouse_up(MouseButton b, Listener<MouseUpEvent> fn),
              parts_.mouse_up.emplace_back(b, std::move(fn)))
UI_DIV_SETTER(on_mouse_up_out(MouseButton b, Listener<MouseUpEvent> fn),
              parts_.mouse_up_out.emplace_back(b, std::move(fn)))
UI_DIV_SETTER(on_mouse_move(Listener<MouseMoveEvent> fn), parts_.mouse_move.push_back(std::move(fn)))

UI_DIV_SETTER(child(AnyElement e), add_child(std::move(e)))
UI_DIV_SETTER(children(std::vector<AnyElement> es), for (auto& e
                                                         : es) if (e) parts_.children.push_back(std::move(e)))

#undef UI_DIV_SETTER

Div& Div::child(AnyElement e) & {
  // Lvalue overload of `child`, for adding to a named div in a loop without moving it.
  add_child(std::move(e));
  return *this;
}

void Div::add_child(AnyElement e) {
  // Empty elements are dropped here, so a caller can pass an optional child without checking it
  // first.
  if (!e)
    return;
  // Most boxes hold a few children: room for them at once rather than growing one by one.
  if (parts_.children.empty())
    parts_.children.reserve(4);
  // Children keep the order in which they were added, which is their pre-order and painting order
  // in the frame.
  parts_.children.push_back(std::move(e));
}

}  // namespace ui
