/*
 * Turns Qt key and pointer events into calls on the listeners recorded in the current frame's
 * nodes. A key press is matched to a binding by binding_for, and dispatch hands its action to the
 * nearest listening element on the focus path, then to the app's global handlers; unbound
 * printable keys become text for the focused input. Each pointer handler first records the
 * position through track_pointer and holds its own copy of the frame, so listeners that draw a new
 * frame cannot free the nodes being walked. A press remembers which clickable keys were hit so
 * that a later left release over the same key yields a click, and moves and leaves refresh hover
 * and cursor.
 */
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <algorithm>

#include "app_impl.hpp"
#include "window_impl.hpp"

// A window's input: the focus, keystrokes bound to actions and dispatched up the focus path, and the
// pointer's presses, releases, moves and wheel routed to the elements under it, with hover and cursor.
namespace ui {

using detail::Node;

// Refocusing the same id does nothing; otherwise any open composition ends before the id changes,
// a redraw is scheduled and the input method is synced, and passing nullopt clears focus the same
// way.
void Window::Impl::focus(std::optional<unsigned long long> id_to_focus) {
  if (focused == id_to_focus)
    return;
  end_composition();
  focused = id_to_focus;
  schedule();
  sync_input_method();
}

bool Window::Impl::has_input_focus() const {
  return native && QGuiApplication::focusWindow() == native.get();
}

// Walks the path from its last entry back to its first, the deepest element first; only the first
// listener of the action's type runs, inside an update scope, and when none matches the app's
// global dispatch gives the result.
bool Window::Impl::dispatch(const Action& action, const std::vector<int>& path) {
  // Holding this copy keeps the nodes alive while a listener may draw a new frame.
  auto keep = frame;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    const Div* d = keep->nodes[static_cast<std::size_t>(*it)].div();
    if (!d)
      continue;
    for (const auto& listener : d->parts().actions) {
      if (listener.type == action.type()) {
        App::UpdateScope scope(app);
        listener.fn(action, *self, app);
        return true;
      }
    }
  }
  return app.impl().dispatch_global(action);
}

const KeyBinding* Window::Impl::binding_for(const Keystroke& stroke, const detail::Frame* keep,
                                            const std::vector<int>& path) const {
  // The binding whose context lies deepest on the focus path wins; among equals, the later one.
  const KeyBinding* best = nullptr;
  int best_depth = -1;
  const auto& bindings = app.impl().bindings;
  // Scanning from the end with a strict comparison below lets the later of two equally deep
  // bindings keep its place.
  for (auto it = bindings.rbegin(); it != bindings.rend(); ++it) {
    if (!it->keystroke() || !it->keystroke()->matches(stroke))
      continue;
    int depth = -1;
    // A binding without context counts as depth 0, below any match on the path; one whose context
    // is nowhere on the path keeps -1 and never wins. Example: path [4, 9, 12] with the context on
    // node 9 gives depth 2.
    if (!it->context()) {
      depth = 0;
    } else {
      for (std::size_t i = path.size(); i-- > 0;) {
        const Div* d = keep->nodes[static_cast<std::size_t>(path[i])].div();
        if (d && d->parts().key_context && *d->parts().key_context == *it->context()) {
          depth = static_cast<int>(i) + 1;
          break;
        }
      }
    }
    if (depth > best_depth) {
      best = &*it;
      best_depth = depth;
    }
  }
  return best;
}

bool Window::Impl::key_down(const QKeyEvent& e) {
  auto stroke = detail::keystroke_from(e);
  if (!stroke)
    return false;
  auto keep = frame;
  std::vector<int> path = keep ? keep->focus_path(focused) : std::vector<int>{};
  const KeyBinding* best = binding_for(*stroke, keep.get(), path);
  // When the stroke as typed finds nothing, the Latin form from detail::latin_keystroke is tried,
  // so shortcuts still match on other layouts.
  if (!best) {
    if (auto latin = detail::latin_keystroke(e, *stroke))
      best = binding_for(*latin, keep.get(), path);
  }
  if (best) {
    dispatch(best->action(), path);
    return true;
  }
  // Unbound keys that type something go to the focused element's text input.
  const std::string& typed = stroke->key_char;
  // Printable means non-empty text whose first byte is at least 0x20 and that is not DEL, so
  // control characters fall through; every byte of a multibyte UTF-8 character is 0x80 or above
  // and passes.
  bool printable = !typed.empty() && static_cast<unsigned char>(typed[0]) >= 0x20 && typed != "\x7f";
  // With control or platform held the key is not typed as text, and false is returned.
  if (printable && !stroke->modifiers.control && !stroke->modifiers.platform) {
    if (auto* reg = focused_input()) {
      auto handler = reg->handler;
      App::UpdateScope scope(app);
      handler->replace_text_in_range(std::nullopt, typed, *self, app);
      return true;
    }
  }
  return false;
}

namespace {
// Calls those of `listeners` that wait for the event's button.
template <class Event>
void call_for_button(const std::vector<std::pair<MouseButton, Listener<Event>>>& listeners, const Event& e,
                     Window& window, App& app) {
  for (const auto& [button, fn] : listeners) {
    if (button == e.button)
      fn(e, window, app);
  }
}
}  // namespace

std::shared_ptr<detail::Frame> Window::Impl::track_pointer(Point p) {
  mouse = p;
  mouse_known = true;
  return frame;  // the caller's copy keeps the listeners alive if a listener draws a new frame
}

void Window::Impl::mouse_down(const MouseDownEvent& e) {
  auto keep = track_pointer(e.position);
  if (!keep)
    return;
  std::vector<int> path = keep->hit_path(e.position);
  App::UpdateScope scope(app);
  // Focus goes to the first node, in hit-path order, that carries a focus handle.
  for (int n : path) {
    const Div* d = keep->nodes[static_cast<std::size_t>(n)].div();
    if (d->parts().focus) {
      focus(d->parts().focus->id());
      break;
    }
  }
  // The press is kept to pair with the release in a ClickEvent; pressed holds node keys, not
  // indices, because a new frame may be built before the release.
  last_down = e;
  pressed.clear();
  for (int n : path) {
    const Node& node = keep->nodes[static_cast<std::size_t>(n)];
    if (!node.div()->parts().click.empty())
      pressed.push_back(node.key);
  }
  for (int n : path)
    call_for_button(keep->nodes[static_cast<std::size_t>(n)].div()->parts().mouse_down, e, *self, app);
}

void Window::Impl::mouse_up(const MouseUpEvent& e) {
  auto keep = track_pointer(e.position);
  if (!keep)
    return;
  std::vector<int> path = keep->hit_path(e.position);
  App::UpdateScope scope(app);
  for (int n : path)
    call_for_button(keep->nodes[static_cast<std::size_t>(n)].div()->parts().mouse_up, e, *self, app);
  // Nodes with mouse_up_out listeners hear a release outside their clip even when they were never
  // hit.
  for (const auto& node : keep->nodes) {
    const Div* d = node.div();
    if (!d || d->parts().mouse_up_out.empty() || node.clip.contains(e.position))
      continue;
    call_for_button(d->parts().mouse_up_out, e, *self, app);
  }
  // Only a left release makes clicks: each hit node with click listeners whose key was recorded at
  // the press gets a ClickEvent of the stored press and this release; a node reached only after
  // the press gets none.
  if (e.button == MouseButton::Left) {
    auto was_pressed = std::move(pressed);
    for (int n : path) {
      const Node& node = keep->nodes[static_cast<std::size_t>(n)];
      if (node.div()->parts().click.empty())
        continue;
      if (std::find(was_pressed.begin(), was_pressed.end(), node.key) == was_pressed.end())
        continue;
      ClickEvent click{last_down, e};
      for (const auto& fn : node.div()->parts().click)
        fn(click, *self, app);
    }
  }
  // A release of any other button also forgets the recorded presses.
  pressed.clear();
}

void Window::Impl::mouse_move(const MouseMoveEvent& e) {
  auto keep = track_pointer(e.position);
  if (!keep)
    return;
  {
    App::UpdateScope scope(app);
    for (int n : keep->hit_path(e.position)) {
      for (const auto& fn : keep->nodes[static_cast<std::size_t>(n)].div()->parts().mouse_move)
        fn(e, *self, app);
    }
  }
  // Hover and cursor are worked out after the move listeners have run.
  update_hover_and_cursor();
}

void Window::Impl::mouse_left() {
  mouse_known = false;
  update_hover_and_cursor();
}

// Only the first scrollable, keyed node on the hit path takes the wheel: its new offset is its
// laid-out scroll_y minus dy, stored by key for the next layout. Example: scroll_y 120 and dy 40
// give 80.
void Window::Impl::wheel(Point position, float dy) {
  auto keep = track_pointer(position);
  if (!keep)
    return;
  for (int n : keep->hit_path(position)) {
    const Node& node = keep->nodes[static_cast<std::size_t>(n)];
    if (node.style.overflow_y != Overflow::Scroll || node.key.empty())
      continue;
    scroll[node.key] = node.scroll_y - dy;
    schedule();
    return;
  }
}

// A redraw is scheduled only when the set of hovered nodes differs from the set the last draw
// painted.
void Window::Impl::update_hover_and_cursor() {
  if (!frame)
    return;
  std::vector<int> now;
  for (std::size_t i = 0; i < frame->nodes.size(); ++i) {
    const Node& n = frame->nodes[i];
    if (n.div() && n.div()->parts().hover && hovered(n))
      now.push_back(static_cast<int>(i));
  }
  if (now != hover_painted)
    schedule();

  // The cursor is the first one found along the hit path, with a hover style allowed to replace a
  // node's own; with the pointer gone or no cursor set, the arrow.
  Cursor next = Cursor::Arrow;
  if (mouse_known) {
    for (int n : frame->hit_path(mouse)) {
      const Node& node = frame->nodes[static_cast<std::size_t>(n)];
      std::optional<Cursor> c = node.style.cursor;
      if (node.div()->parts().hover) {
        Style s;
        s.cursor = c;
        node.div()->parts().hover->apply_to(s);
        c = s.cursor;
      }
      if (c) {
        next = *c;
        break;
      }
    }
  }
  // Qt is told only on a change; any cursor other than pointing hand and I-beam shows as the
  // arrow.
  if (next != cursor) {
    cursor = next;
    Qt::CursorShape shape = next == Cursor::PointingHand ? Qt::PointingHandCursor
                            : next == Cursor::IBeam      ? Qt::IBeamCursor
                                                         : Qt::ArrowCursor;
    native->setCursor(QCursor(shape));
  }
}

}  // namespace ui
