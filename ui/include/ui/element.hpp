#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "ui/action.hpp"
#include "ui/app.hpp"
#include "ui/style.hpp"

// The element tree a view returns from `render` on every frame.
//
//   return ui::div().flex().flex_col().gap(ui::px(8))
//       .child(ui::div().id("save").px(ui::px(16)).bg(accent).hover(ui::style().bg(dark))
//                  .cursor_pointer().on_click(cx.listener<ui::ClickEvent>(&Editor::save))
//                  .child("Save"));
//
// Builder methods consume the element and give it back (`div().a().b()`); keep a partly built element
// in a variable with `auto d = ui::div()...;` and continue with `d = std::move(d).c();`, or use `when`.
namespace ui {

class Window;
namespace detail {
class FrameBuilder;
}

// A stable name for an element across frames: a text, or a text with an index ("company", 3).
struct ElementId {
  std::string name;
  std::optional<unsigned long long> index;
  ElementId() = default;
  ElementId(std::string n) : name(std::move(n)) {}
  ElementId(const char* n) : name(n) {}
  ElementId(std::string n, unsigned long long i) : name(std::move(n)), index(i) {}
  std::string to_string() const;
  friend bool operator==(const ElementId&, const ElementId&) = default;
};

// ---- input events, in window coordinates ----
enum class MouseButton { Left, Right, Middle };

struct MouseDownEvent {
  MouseButton button = MouseButton::Left;
  Point position;
  Modifiers modifiers;
  int click_count = 1;
};
struct MouseUpEvent {
  MouseButton button = MouseButton::Left;
  Point position;
  Modifiers modifiers;
};
struct MouseMoveEvent {
  Point position;
  std::optional<MouseButton> pressed_button;
  Modifiers modifiers;
};
struct ClickEvent {
  MouseDownEvent down;
  MouseUpEvent up;
};

template <class E>
using Listener = std::function<void(const E&, Window&, App&)>;

// The base of every element. Elements live for one frame.
class Element {
 public:
  virtual ~Element() = default;

 private:
  friend class detail::FrameBuilder;
  virtual void expand(detail::FrameBuilder& frame, int parent) = 0;
};

// Any element, owned. Made implicitly from a Div, a text, an entity whose type is a view, or a custom
// element.
class AnyElement {
 public:
  AnyElement() = default;
  AnyElement(std::unique_ptr<Element> e) : element_(std::move(e)) {}
  template <class E>
  requires std::derived_from<std::remove_cvref_t<E>, Element> &&
      (!std::is_lvalue_reference_v<E>)AnyElement(E&& e)
      : element_(std::make_unique<std::remove_cvref_t<E>>(std::move(e))) {}
  AnyElement(std::string text);
  AnyElement(std::string_view text) : AnyElement(std::string(text)) {}
  AnyElement(const char* text) : AnyElement(std::string(text)) {}
  template <class T>
  AnyElement(const Entity<T>& view);
  // An optional part of a view: nothing when empty (a parent skips empty children).
  template <class E>
  requires std::constructible_from<AnyElement, E&&> AnyElement(std::optional<E>&& e) {
    if (e)
      *this = AnyElement(std::move(*e));
  }

  Element* get() const { return element_.get(); }
  explicit operator bool() const { return element_ != nullptr; }

 private:
  std::unique_ptr<Element> element_;
};

// A view is an entity type with `AnyElement render(Window&, Context<T>&)`.
template <class T>
concept View = requires(T& v, Window& w, Context<T>& cx) {
  { v.render(w, cx) } -> std::convertible_to<AnyElement>;
};

namespace detail {
class ViewElement final : public Element {
 public:
  explicit ViewElement(AnyView view) : view_(std::move(view)) {}
  const AnyView& view() const { return view_; }

 private:
  void expand(FrameBuilder& frame, int parent) override;
  AnyView view_;
};

template <class T>
AnyView make_view(const Entity<T>& entity) {
  static_assert(View<T>,
                "an entity placed in an element tree needs `AnyElement render(Window&, Context<T>&)`");
  AnyView v;
  v.id = entity.id();
  v.keep = std::make_shared<Entity<T>>(entity);
  v.render = [e = entity.downgrade()](Window& window, App& app) -> AnyElement {
    auto strong = e.upgrade();
    if (!strong)
      return AnyElement();
    return strong->update(app,
                          [&](T& value, Context<T>& cx) { return AnyElement(value.render(window, cx)); });
  };
  return v;
}
}  // namespace detail

template <class T>
AnyElement::AnyElement(const Entity<T>& view)
    : element_(std::make_unique<detail::ViewElement>(detail::make_view(view))) {}

// An element with its own layout request and painting (a text field's line, a chart).
// Made fresh every frame; keep what prepaint computes for paint in members.
class CustomElement : public Element {
 public:
  // The box this element wants; it has no children. The window's text style is the inherited one.
  virtual Style request_layout(Window& window, App& app) = 0;
  virtual void prepaint(const Bounds& bounds, Window& window, App& app) {
    (void)bounds, (void)window, (void)app;
  }
  virtual void paint(const Bounds& bounds, Window& window, App& app) = 0;

 private:
  void expand(detail::FrameBuilder& frame, int parent) final;
};

// A text child: styled by its enclosing boxes. It wraps at the width it is given, between words, and
// breaks inside a word only when that word alone is wider; its narrowest fit (min-content) is its widest
// word. A text of more than 8 KiB shows its first 8 KiB, cut after a whole character, and "…".
class TextElement final : public Element {
 public:
  explicit TextElement(std::string text) : text_(std::move(text)) {}
  const std::string& text() const { return text_; }

 private:
  void expand(detail::FrameBuilder& frame, int parent) override;
  std::string text_;
};

namespace detail {
struct ActionListener {
  std::type_index type;
  std::function<void(const Action&, Window&, App&)> fn;
};
struct DivParts {
  Style style;
  std::optional<StyleRefinement> hover;
  std::optional<ElementId> id;
  std::optional<std::string> key_context;
  std::optional<FocusHandle> focus;
  std::vector<Listener<ClickEvent>> click;
  std::vector<std::pair<MouseButton, Listener<MouseDownEvent>>> mouse_down;
  std::vector<std::pair<MouseButton, Listener<MouseUpEvent>>> mouse_up;
  std::vector<std::pair<MouseButton, Listener<MouseUpEvent>>> mouse_up_out;
  std::vector<Listener<MouseMoveEvent>> mouse_move;
  std::vector<ActionListener> actions;
  std::vector<AnyElement> children;
};
}  // namespace detail

// A box: block or flex layout, paint, listeners, children.
class Div final : public Element {
 public:
  Div() = default;
  Div(Div&&) noexcept = default;
  // `d = std::move(d).bg(c);` hands the same element back to itself: keep it.
  Div& operator=(Div&& other) noexcept {
    if (this != &other)
      parts_ = std::move(other.parts_);
    return *this;
  }
  // ---- identity, focus, keys ----
  Div&& id(ElementId id) &&;
  Div&& id(std::string name, unsigned long long index) && {
    return std::move(*this).id(ElementId(std::move(name), index));
  }
  Div&& key_context(std::string context) &&;
  // A press inside the box focuses `handle`; while it has focus, the key path runs through this box.
  Div&& track_focus(const FocusHandle& handle) &&;

  // ---- layout ----
  Div&& block() &&;
  Div&& flex() &&;
  Div&& flex_row() &&;
  Div&& flex_col() &&;
  Div&& gap(Pixels g) &&;
  Div&& gap_x(Pixels g) &&;
  Div&& gap_y(Pixels g) &&;
  Div&& p(Pixels v) &&;
  Div&& px(Pixels v) &&;
  Div&& py(Pixels v) &&;
  Div&& pt(Pixels v) &&;
  Div&& pr(Pixels v) &&;
  Div&& pb(Pixels v) &&;
  Div&& pl(Pixels v) &&;
  Div&& m(Length v) &&;
  Div&& mx(Length v) &&;
  Div&& my(Length v) &&;
  Div&& mt(Length v) &&;
  Div&& mr(Length v) &&;
  Div&& mb(Length v) &&;
  Div&& ml(Length v) &&;
  Div&& mx_auto() && { return std::move(*this).mx(auto_length()); }
  Div&& w(Length v) &&;
  Div&& h(Length v) &&;
  Div&& size(Length v) && { return std::move(*this).w(v).h(v); }
  Div&& w_full() && { return std::move(*this).w(relative(1)); }
  Div&& h_full() && { return std::move(*this).h(relative(1)); }
  Div&& size_full() && { return std::move(*this).w_full().h_full(); }
  Div&& min_w(Length v) &&;
  Div&& min_h(Length v) &&;
  Div&& max_w(Length v) &&;
  Div&& max_h(Length v) &&;
  Div&& flex_grow(float g = 1) &&;
  Div&& flex_shrink(float s = 1) &&;
  Div&& flex_basis(Length b) &&;
  // grow 1, shrink 1, basis 0 %: shares the free space equally with its siblings.
  Div&& flex_1() && { return std::move(*this).flex_grow(1).flex_shrink(1).flex_basis(relative(0)); }
  Div&& justify_start() &&;
  Div&& justify_center() &&;
  Div&& justify_end() &&;
  Div&& justify_between() &&;
  Div&& items_start() &&;
  Div&& items_center() &&;
  Div&& items_end() &&;
  Div&& items_stretch() &&;
  Div&& overflow_hidden() &&;
  Div&& overflow_x_hidden() &&;
  Div&& overflow_y_hidden() &&;
  // Vertical scrolling by the wheel; the offset is kept by element id, so give the box an id.
  Div&& overflow_y_scroll() &&;

  // ---- paint ----
  Div&& bg(Color c) &&;
  Div&& border(Pixels width) &&;
  Div&& border_t(Pixels width) &&;
  Div&& border_r(Pixels width) &&;
  Div&& border_b(Pixels width) &&;
  Div&& border_l(Pixels width) &&;
  Div&& border_1() && { return std::move(*this).border(ui::px(1)); }
  Div&& border_color(Color c) &&;
  Div&& rounded(Pixels r) &&;
  Div&& rounded_tl(Pixels r) &&;
  Div&& rounded_tr(Pixels r) &&;
  Div&& rounded_br(Pixels r) &&;
  Div&& rounded_bl(Pixels r) &&;
  // Applies to the box and everything inside it.
  Div&& opacity(float o) &&;
  Div&& cursor(Cursor c) &&;
  Div&& cursor_default() && { return std::move(*this).cursor(Cursor::Arrow); }
  Div&& cursor_pointer() && { return std::move(*this).cursor(Cursor::PointingHand); }
  Div&& cursor_text() && { return std::move(*this).cursor(Cursor::IBeam); }
  // Paint changes while the pointer is over the box.
  Div&& hover(StyleRefinement style) &&;

  // ---- text, inherited by everything inside ----
  Div&& font_family(std::string family) &&;
  Div&& text_size(AbsoluteLength size) &&;
  Div&& font_weight(int weight) &&;
  Div&& text_color(Color c) &&;
  Div&& line_height(Length h) &&;
  Div&& underline(Underline u = {}) &&;
  Div&& font_features(std::vector<FontFeature> features) &&;

  // ---- listeners ----
  // Press and release of the left button both on this element (matched by id across frames).
  Div&& on_click(Listener<ClickEvent> fn) &&;
  Div&& on_mouse_down(MouseButton button, Listener<MouseDownEvent> fn) &&;
  // A release over the box.
  Div&& on_mouse_up(MouseButton button, Listener<MouseUpEvent> fn) &&;
  // A release anywhere outside the box.
  Div&& on_mouse_up_out(MouseButton button, Listener<MouseUpEvent> fn) &&;
  // Moves while the pointer is over the box.
  Div&& on_mouse_move(Listener<MouseMoveEvent> fn) &&;
  // Handles action A when it is dispatched through this box (the focused element or an ancestor).
  template <class A>
  Div&& on_action(std::function<void(const A&, Window&, App&)> fn) && {
    parts_.actions.push_back({typeid(A), [f = std::move(fn)](const Action& a, Window& w, App& app) {
                                f(static_cast<const A&>(a), w, app);
                              }});
    return std::move(*this);
  }

  // ---- children ----
  Div&& child(AnyElement e) &&;
  Div& child(AnyElement e) &;
  Div&& children(std::vector<AnyElement> es) &&;

  // ---- composition ----
  // `fn(Div&&)` adds to the element when `condition` holds.
  template <class F>
  Div when(bool condition, F&& fn) && {
    if (condition)
      return std::forward<F>(fn)(std::move(*this));
    return std::move(*this);
  }
  template <class V, class F>
  Div when_some(const std::optional<V>& value, F&& fn) && {
    if (value)
      return std::forward<F>(fn)(std::move(*this), *value);
    return std::move(*this);
  }

  const Style& style() const { return parts_.style; }
  const std::optional<ElementId>& element_id() const { return parts_.id; }
  // What the layer reads while laying out and routing input.
  const detail::DivParts& parts() const { return parts_; }

 private:
  friend class detail::FrameBuilder;
  void expand(detail::FrameBuilder& frame, int parent) override;
  void add_child(AnyElement e);
  detail::DivParts parts_;
};

inline Div div() {
  return Div();
}
inline TextElement text(std::string s) {
  return TextElement(std::move(s));
}

}  // namespace ui
