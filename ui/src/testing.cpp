/*
 * Drives a window from tests by building Qt mouse, wheel, key and input-method events and handing
 * each straight to the window's QWindow with sendEvent, so its handlers have run by the time a
 * call returns. Read-back helpers query input-method state, report what the last paint covered,
 * repaint a whole window into a fresh image, and count text layouts. BuiltFrame builds a frame
 * from the window's root view without painting it and can lay that frame out again on demand.
 */
#include "ui/testing.hpp"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include "window_impl.hpp"

namespace ui::testing {

namespace {
QWindow* native(Window& w) {
  return w.impl().native.get();
}
QPointF qpoint(Point p) {
  return {p.x, p.y};
}

Qt::KeyboardModifiers qt_modifiers(const Modifiers& m) {
  Qt::KeyboardModifiers out;
  if (m.control)
    out |= Qt::ControlModifier;
  if (m.alt)
    out |= Qt::AltModifier;
  if (m.shift)
    out |= Qt::ShiftModifier;
  if (m.platform)
    out |= Qt::MetaModifier;
  return out;
}

// Reached only for a value outside the three enumerators; such a value is sent as the left button.
Qt::MouseButton qt_button(MouseButton b) {
  switch (b) {
    case MouseButton::Left:
      return Qt::LeftButton;
    case MouseButton::Right:
      return Qt::RightButton;
    case MouseButton::Middle:
      return Qt::MiddleButton;
  }
  return Qt::LeftButton;
}

// sendEvent delivers synchronously, so by the time it returns the event's accepted flag reflects
// the window's handling.
void send(Window& w, QEvent& e) {
  QCoreApplication::sendEvent(native(w), &e);
}

struct TypedKey {
  int key;
  QString text;
};

// Named keys come from the table. For a single lowercase letter the key code is Key_A plus its
// offset: "c" with control sends Key_C with text U+0003, and with shift sends "C". Any other key
// takes the uppercased first code point as its code and the key string itself as its text.
TypedKey typed_key(const Keystroke& k) {
  static const std::pair<const char*, TypedKey> named[] = {
      {"enter", {Qt::Key_Return, "\r"}},
      {"tab", {Qt::Key_Tab, "\t"}},
      {"backspace", {Qt::Key_Backspace, "\b"}},
      {"delete", {Qt::Key_Delete, "\x7f"}},
      {"left", {Qt::Key_Left, ""}},
      {"right", {Qt::Key_Right, ""}},
      {"up", {Qt::Key_Up, ""}},
      {"down", {Qt::Key_Down, ""}},
      {"home", {Qt::Key_Home, ""}},
      {"end", {Qt::Key_End, ""}},
      {"escape", {Qt::Key_Escape, "\x1b"}},
      {"space", {Qt::Key_Space, " "}},
  };
  for (const auto& [name, typed] : named) {
    if (k.key == name)
      return typed;
  }
  QString key = QString::fromStdString(k.key);
  // An empty key gives 0 here, because value returns a default for a missing index.
  char32_t c = key.toUcs4().value(0);
  if (c >= 'a' && c <= 'z') {
    // Control turns a letter into its control character, as a keyboard does.
    QString text = k.modifiers.control ? QString(QChar(static_cast<char16_t>(c - 'a' + 1)))
                   : k.modifiers.shift ? key.toUpper()
                                       : key;
    return {Qt::Key_A + static_cast<int>(c - 'a'), text};
  }
  return {static_cast<int>(QChar::toUpper(c)), key};
}
}  // namespace

void mouse_down(Window& w, Point at, MouseButton button, Modifiers modifiers) {
  // The pressed button is both the one that changed and the only one reported held.
  QMouseEvent e(QEvent::MouseButtonPress, qpoint(at), qpoint(at), qt_button(button), qt_button(button),
                qt_modifiers(modifiers));
  send(w, e);
}

void mouse_up(Window& w, Point at, MouseButton button, Modifiers modifiers) {
  // After the release, no buttons are reported held.
  QMouseEvent e(QEvent::MouseButtonRelease, qpoint(at), qpoint(at), qt_button(button), Qt::NoButton,
                qt_modifiers(modifiers));
  send(w, e);
}

void mouse_move(Window& w, Point at, bool left_held) {
  Qt::MouseButtons held = left_held ? Qt::LeftButton : Qt::NoButton;
  // Only the left button can be reported held, and moves carry no modifiers.
  QMouseEvent e(QEvent::MouseMove, qpoint(at), qpoint(at), Qt::NoButton, held, Qt::NoModifier);
  send(w, e);
}

void click(Window& w, Point at, Modifiers modifiers) {
  // Press and release at one point with no move between them.
  mouse_down(w, at, MouseButton::Left, modifiers);
  mouse_up(w, at, MouseButton::Left, modifiers);
}

void scroll(Window& w, Point at, float dy) {
  // The pixel delta is -dy truncated to an int; the angle delta scales it so that 48 pixels make
  // one 120-unit notch: dy 48 gives (0, -48) and (0, -120), and dy 10 gives (0, -10) and (0, -25).
  QWheelEvent e(qpoint(at), qpoint(at), QPoint(0, static_cast<int>(-dy)),
                QPoint(0, static_cast<int>(-dy) * 120 / 48), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                false);
  send(w, e);
}

bool keystroke(Window& w, std::string_view stroke) {
  auto parsed = Keystroke::parse(stroke);
  if (!parsed)
    return false;
  TypedKey typed = typed_key(*parsed);
  Qt::KeyboardModifiers mods = qt_modifiers(parsed->modifiers);
  QKeyEvent press(QEvent::KeyPress, typed.key, mods, typed.text);
  send(w, press);
  QKeyEvent release(QEvent::KeyRelease, typed.key, mods, typed.text);
  send(w, release);
  // False when the stroke does not parse; otherwise whether the window left the press accepted,
  // whatever it did with the release.
  return press.isAccepted();
}

void type_text(Window& w, std::string_view text) {
  QString all = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // Each code point becomes its own press and release with no modifiers, so a multi-code-point
  // character such as an emoji sequence arrives as several key events.
  for (char32_t c : all.toUcs4()) {
    QString one = QString::fromUcs4(&c, 1);
    int key =
        (c >= 'a' && c <= 'z') ? Qt::Key_A + static_cast<int>(c - 'a') : static_cast<int>(QChar::toUpper(c));
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, one);
    send(w, press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, one);
    send(w, release);
  }
}

void input_method(Window& w, const InputMethodEvent& event) {
  QList<QInputMethodEvent::Attribute> attributes;
  // A cursor attribute, one unit long, is sent only when the event gives a cursor position.
  if (event.cursor)
    attributes.append({QInputMethodEvent::Cursor, *event.cursor, 1, QVariant()});
  QInputMethodEvent e(QString::fromStdString(event.preedit), attributes);
  e.setCommitString(QString::fromStdString(event.commit), event.replacement_start, event.replacement_length);
  send(w, e);
}

InputMethodState query_input_method(Window& w) {
  // Every needed property is requested in one query, and each is read back from the same event
  // after it is sent.
  QInputMethodQueryEvent e(Qt::ImEnabled | Qt::ImSurroundingText | Qt::ImCursorPosition |
                           Qt::ImAnchorPosition | Qt::ImCurrentSelection | Qt::ImCursorRectangle |
                           Qt::ImHints);
  send(w, e);
  InputMethodState s;
  s.enabled = e.value(Qt::ImEnabled).toBool();
  s.surrounding_text = e.value(Qt::ImSurroundingText).toString().toStdString();
  s.cursor = e.value(Qt::ImCursorPosition).toInt();
  s.anchor = e.value(Qt::ImAnchorPosition).toInt();
  s.selected_text = e.value(Qt::ImCurrentSelection).toString().toStdString();
  s.hidden_text = (e.value(Qt::ImHints).toInt() & Qt::ImhHiddenText) != 0;
  QRectF r = e.value(Qt::ImCursorRectangle).toRectF();
  s.cursor_rectangle = {{static_cast<float>(r.x()), static_cast<float>(r.y())},
                        {static_cast<float>(r.width()), static_cast<float>(r.height())}};
  return s;
}

Bounds last_painted_area(Window& w) {
  // The painted area is converted through the impl's logical_rect before being reported.
  const QRectF area = w.impl().logical_rect(w.impl().painted_area);
  return {{static_cast<float>(area.x()), static_cast<float>(area.y())},
          {static_cast<float>(area.width()), static_cast<float>(area.height())}};
}

int last_painted_boxes(Window& w) {
  return w.impl().painted_boxes;
}

Image repaint_whole(Window& w) {
  auto& impl = w.impl();
  QImage fresh(impl.image.size(), impl.image.format());
  fresh.setDevicePixelRatio(impl.image.devicePixelRatio());
  // Painting reads the frame being built; the last one is recorded already.
  impl.building = impl.frame;
  // The last paint's dirty rectangle and box count are saved and restored around this repaint, so
  // that last_painted_area and last_painted_boxes still describe that paint; building is cleared
  // afterwards.
  const QRect dirty = impl.dirty;
  const int boxes = impl.painted_boxes;
  impl.paint(fresh, fresh.rect());
  impl.dirty = dirty;
  impl.painted_boxes = boxes;
  impl.building.reset();
  return detail::image_of(fresh);
}

void resize(Window& w, Size size) {
  // Fractional sizes are truncated to whole pixels.
  native(w)->resize(QSize(static_cast<int>(size.width), static_cast<int>(size.height)));
}

std::size_t text_layout_count() {
  return detail::text_layout_count();
}

struct BuiltFrameState {
  detail::Frame frame;
};

BuiltFrame::BuiltFrame(Window& window) : window_(window), state_(std::make_unique<BuiltFrameState>()) {
  auto& impl = window.impl();
  detail::FrameBuilder builder(state_->frame, window, impl.app);
  // The frame is built by expanding a view element over the window's root; nothing is painted.
  builder.expand_root(AnyElement(std::make_unique<detail::ViewElement>(impl.root)));
}

BuiltFrame::~BuiltFrame() = default;

void BuiltFrame::layout() {
  // Cached measurements are cleared first, so each call lays every node out afresh.
  for (auto& n : state_->frame.nodes) {
    n.measured.reset();
    n.min_content.reset();
    n.max_content.reset();
  }
  detail::layout_frame(state_->frame, window_.viewport_size(), window_.rem_size(),
                       [](const std::string&) { return 0.f; });
}

std::size_t BuiltFrame::element_count() const {
  return state_->frame.nodes.size();
}

}  // namespace ui::testing
