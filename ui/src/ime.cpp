#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QRectF>
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "window_impl.hpp"

// The platform's text-input client of a window: the field whose focus handle holds the window's focus
// and whose view registered an InputHandler in the last frame takes the input method's text, and Qt's
// input-method events and queries are spoken to that handler. Both sides count UTF-16 units.
namespace ui::detail {

namespace {
constexpr std::size_t kWholeText = static_cast<std::size_t>(std::numeric_limits<int>::max());

std::size_t caret_of(const Utf16Selection& s) {
  return s.reversed ? s.range.start : s.range.end;
}
std::size_t anchor_of(const Utf16Selection& s) {
  return s.reversed ? s.range.end : s.range.start;
}

QString text_of(InputHandler& h, Utf16Range r, Window& w, App& app) {
  Utf16Range adjusted;
  auto text = h.text_for_range(r, adjusted, w, app);
  return text ? QString::fromStdString(*text) : QString();
}

QRectF rect_of(const std::optional<Bounds>& b) {
  if (!b)
    return {};
  return QRectF(b->left(), b->top(), b->size.width, b->size.height);
}
}  // namespace

void apply_input_method_event(InputHandler& h, const QInputMethodEvent& e, Window& w, App& app) {
  auto marked = h.marked_text_range(w, app);
  std::optional<Utf16Range> replacement;
  if (e.replacementLength() > 0 || e.replacementStart() != 0) {
    // Qt measures the replacement from the caret, in the text with the composition taken out: the
    // model the queries answer from.
    if (marked)
      h.replace_and_mark_text_in_range(std::nullopt, "", std::nullopt, w, app);
    auto selection = h.selected_text_range(w, app);
    long long base = selection ? static_cast<long long>(caret_of(*selection)) : 0;
    long long start = std::max(0LL, base + e.replacementStart());
    replacement =
        Utf16Range{static_cast<std::size_t>(start), static_cast<std::size_t>(start + e.replacementLength())};
    marked.reset();
  }
  const QString& commit = e.commitString();
  const QString& preedit = e.preeditString();
  if (!commit.isEmpty() || replacement) {
    h.replace_text_in_range(replacement, commit.toStdString(), w, app);
  }
  if (!preedit.isEmpty()) {
    std::optional<Utf16Range> caret;
    for (const auto& a : e.attributes()) {
      if (a.type == QInputMethodEvent::Cursor) {
        auto at = static_cast<std::size_t>(std::clamp(a.start, 0, static_cast<int>(preedit.size())));
        caret = Utf16Range{at, at};
      }
    }
    h.replace_and_mark_text_in_range(std::nullopt, preedit.toStdString(), caret, w, app);
  } else if (commit.isEmpty() && !replacement && marked) {
    // An empty event ends the composition and takes its text away.
    h.replace_and_mark_text_in_range(std::nullopt, "", std::nullopt, w, app);
  }
}

// Qt's editors keep a composition out of their text: the surrounding text and every position they
// report count without it, and an event's replacement is measured the same way (above). The handler
// holds the composition inside its text, so the answers take it out. Only the rectangles stay where
// the caret is drawn, inside the composition, for the input method's candidate window.
void answer_input_query(InputHandler& h, const Bounds& bounds, QInputMethodQueryEvent& e, Window& w,
                        App& app) {
  auto selection = h.selected_text_range(w, app);
  auto marked = h.marked_text_range(w, app);
  std::size_t caret = selection ? caret_of(*selection) : 0;
  std::size_t anchor = selection ? anchor_of(*selection) : 0;
  const auto to_model = [&](std::size_t p) {
    if (!marked || p <= marked->start)
      return p;
    return p >= marked->end ? p - (marked->end - marked->start) : marked->start;
  };
  const auto model_text = [&] {
    QString all = text_of(h, {0, kWholeText}, w, app);
    if (marked)
      all.remove(static_cast<qsizetype>(marked->start), static_cast<qsizetype>(marked->end - marked->start));
    return all;
  };
  const auto model_caret = static_cast<qsizetype>(to_model(caret));
  const auto model_anchor = static_cast<qsizetype>(to_model(anchor));
  for (Qt::InputMethodQuery q :
       {Qt::ImEnabled, Qt::ImHints, Qt::ImCursorRectangle, Qt::ImAnchorRectangle, Qt::ImCursorPosition,
        Qt::ImAnchorPosition, Qt::ImAbsolutePosition, Qt::ImSurroundingText, Qt::ImCurrentSelection,
        Qt::ImTextBeforeCursor, Qt::ImTextAfterCursor, Qt::ImInputItemClipRectangle, Qt::ImReadOnly}) {
    if (!e.queries().testFlag(q))
      continue;
    switch (q) {
      case Qt::ImEnabled:
        e.setValue(q, h.accepts_text_input(w, app));
        break;
      case Qt::ImHints: {
        Qt::InputMethodHints hints = Qt::ImhNone;
        if (h.input_purpose() == TextInputPurpose::Password)
          hints = Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
        e.setValue(q, static_cast<int>(hints));
        break;
      }
      case Qt::ImCursorRectangle:
        e.setValue(q, rect_of(h.bounds_for_range({caret, caret}, bounds, w, app)));
        break;
      case Qt::ImAnchorRectangle:
        e.setValue(q, rect_of(h.bounds_for_range({anchor, anchor}, bounds, w, app)));
        break;
      case Qt::ImCursorPosition:
      case Qt::ImAbsolutePosition:
        e.setValue(q, static_cast<int>(model_caret));
        break;
      case Qt::ImAnchorPosition:
        e.setValue(q, static_cast<int>(model_anchor));
        break;
      case Qt::ImSurroundingText:
        e.setValue(q, model_text());
        break;
      case Qt::ImCurrentSelection:
        e.setValue(
            q, model_text().mid(std::min(model_caret, model_anchor), std::abs(model_caret - model_anchor)));
        break;
      case Qt::ImTextBeforeCursor:
        e.setValue(q, model_text().left(model_caret));
        break;
      case Qt::ImTextAfterCursor:
        e.setValue(q, model_text().mid(model_caret));
        break;
      case Qt::ImInputItemClipRectangle:
        e.setValue(q, rect_of(bounds));
        break;
      case Qt::ImReadOnly:
        e.setValue(q, false);
        break;
      default:
        break;
    }
  }
  e.accept();
}

}  // namespace ui::detail

// ---- the window's side: which field takes the input method's text ----

namespace ui {

void Window::handle_input(const FocusHandle& focus, const Bounds& bounds,
                          std::shared_ptr<InputHandler> handler) {
  if (impl_->building)
    impl_->building->inputs.push_back({focus.id(), bounds, std::move(handler)});
}

std::optional<Bounds> Window::input_bounds() const {
  if (auto* reg = impl_->focused_input())
    return reg->bounds;
  return std::nullopt;
}

void InputHandler::paste(const ClipboardItem& item, Window& window, App& app) {
  if (item.text())
    replace_text_in_range(std::nullopt, *item.text(), window, app);
}

// Qt keeps one answer to "does the focus take text input?" per focus object, and the whole window is
// that object: it must be asked again whenever the element that holds the focus, or whether it takes
// text, changes. A focus set while a frame is built is answered from the frame before it, so the
// question is asked again once the frame that registers the new handler is drawn.
void Window::Impl::sync_input_method() {
  if (!has_input_focus())
    return;
  std::optional<unsigned long long> taking_text = focused_input() ? focused : std::nullopt;
  if (taking_text != input_method_focus) {
    input_method_focus = taking_text;
    QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
  } else if (taking_text) {
    QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
  }
}

// As Qt's own editors do when they lose the focus: the input method commits what it is composing,
// while its events still reach the field that holds the composition; whatever it leaves marked stays
// in that field as typed. Without a composition, pending input-method state (a dead key) is dropped.
void Window::Impl::end_composition() {
  const detail::InputRegistration* reg = focused_input();
  if (!reg)
    return;
  auto handler = reg->handler;
  App::UpdateScope scope(app);
  bool composing = handler->marked_text_range(*self, app).has_value();
  if (has_input_focus()) {
    if (composing)
      QGuiApplication::inputMethod()->commit();
    else
      QGuiApplication::inputMethod()->reset();
  }
  if (composing && handler->marked_text_range(*self, app))
    handler->unmark_text(*self, app);
}

const detail::InputRegistration* Window::Impl::focused_input() const {
  if (!frame || !focused)
    return nullptr;
  for (auto it = frame->inputs.rbegin(); it != frame->inputs.rend(); ++it) {
    if (it->focus == *focused)
      return &*it;
  }
  return nullptr;
}

void Window::Impl::input_method(const QInputMethodEvent& e) {
  if (auto* reg = focused_input()) {
    auto handler = reg->handler;
    App::UpdateScope scope(app);
    detail::apply_input_method_event(*handler, e, *self, app);
  }
}

void Window::Impl::input_query(QInputMethodQueryEvent& e) {
  auto* reg = focused_input();
  if (!reg) {
    e.setValue(Qt::ImEnabled, false);
    return;
  }
  auto handler = reg->handler;
  Bounds bounds = reg->bounds;
  App::UpdateScope scope(app);
  detail::answer_input_query(*handler, bounds, e, *self, app);
}

}  // namespace ui
