/*
 * Window's public methods forward to its Impl, which owns the NativeWindow and the last drawn
 * frame that the queries read. schedule() sets a flag and starts a zero-delay timer;
 * NativeWindow::event turns that timer's event into Impl::draw, and while the flag stays set no
 * second timer is started. An expose flushes the existing image when a frame exists and schedules
 * a draw otherwise. flush_to_screen writes premultiplied images straight into the X11 window when
 * a put image is found, and otherwise goes through the QBackingStore. Qt's mouse, wheel, key,
 * input-method and close events become calls on the Impl.
 */
#include <QtGui/qguiapplication_platform.h>

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app_impl.hpp"
#include "window_impl.hpp"
#include "x11.hpp"

// A window is one Qt window, a raster surface the layer draws whole with QPainter into an image of its
// own: its root view's element tree is built, laid out and painted there each frame, and only what
// changed goes to the screen. This file is its platform side: opening it on the display, the draw
// scheduled for the event loop's next turn, the image's way to the screen, and Qt's events turned into
// the layer's (window_input.cpp routes them to elements, window_paint.cpp draws the frames, ime.cpp
// speaks to the input method).
namespace ui {

using detail::Node;

// ---- Window ----

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Window::~Window() = default;

WindowHandle Window::handle() const {
  return WindowHandle(&impl_->app, impl_->id);
}

Size Window::viewport_size() const {
  QSize s = impl_->native->size();
  return {static_cast<float>(s.width()), static_cast<float>(s.height())};
}

void Window::activate() {
  impl_->native->show();
  // The offscreen platform stacks no windows and only warns on standard error when asked to.
  if (QGuiApplication::platformName() != QLatin1String("offscreen"))
    impl_->native->raise();
  impl_->native->requestActivate();
  // The app records this window as active even though the platform may refuse the activation
  // request.
  impl_->app.impl().active_window = impl_->id;
}

void Window::remove() {
  impl_->app.impl().close_window(impl_->id);
}
void Window::refresh() {
  impl_->schedule();
}
void Window::focus(const FocusHandle& handle) {
  impl_->focus(handle.id());
}
void Window::blur() {
  impl_->focus(std::nullopt);
}
std::optional<unsigned long long> Window::focused_id() const {
  return impl_->focused;
}

const TextStyle& Window::text_style() const {
  return impl_->current_text ? *impl_->current_text : impl_->base_text;
}
float Window::line_height() const {
  return text_style().line_height_px(impl_->rem);
}
float Window::rem_size() const {
  return impl_->rem;
}
TextSystem& Window::text_system() {
  return impl_->app.text_system();
}

void Window::show_character_palette() {}
void Window::play_system_bell() {
  impl_->app.play_system_bell();
}

void Window::dispatch_action(const Action& action) {
  // Holding a reference keeps this frame, and the path computed from it, alive for the whole
  // dispatch even if impl_->frame is replaced meanwhile; with no frame yet the path is empty.
  auto keep = impl_->frame;
  std::vector<int> path = keep ? keep->focus_path(impl_->focused) : std::vector<int>{};
  impl_->dispatch(action, path);
}

void Window::draw() {
  impl_->draw();
}

Image Window::snapshot() const {
  return detail::image_of(impl_->image);
}

Image detail::image_of(const QImage& image) {
  // Converting to ARGB32 gives one 0xAARRGGBB word per pixel, so rows can be copied as uint32
  // values into a tightly packed width*height vector.
  QImage img = image.convertToFormat(QImage::Format_ARGB32);
  Image out;
  out.width = img.width();
  out.height = img.height();
  // The product is taken in size_t so large images do not overflow int.
  out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  for (int y = 0; y < out.height; ++y) {
    auto* row = reinterpret_cast<const std::uint32_t*>(img.constScanLine(y));
    std::copy(row, row + out.width, out.pixels.begin() + static_cast<std::ptrdiff_t>(y) * out.width);
  }
  return out;
}

std::optional<Bounds> Window::bounds_of(const ElementId& id) const {
  if (!impl_->frame)
    return std::nullopt;
  int n = impl_->frame->find(id);
  // find gives a negative index when the element is not in the last drawn frame.
  if (n < 0)
    return std::nullopt;
  return impl_->frame->nodes[static_cast<std::size_t>(n)].bounds;
}

Cursor Window::cursor() const {
  return impl_->cursor;
}

void Window::for_each_text(const std::function<void(const std::string&, const Bounds&)>& fn) const {
  if (!impl_->frame)
    return;
  for (const auto& n : impl_->frame->nodes) {
    if (n.kind == Node::Kind::Text)
      fn(static_cast<const TextElement*>(n.element)->text(), n.bounds);
  }
}

Color Image::pixel(int x, int y) const {
  std::uint32_t p =
      pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  // Rotates 0xAARRGGBB into 0xRRGGBBAA for rgba(): 0x80FF0000 becomes 0xFF000080.
  return rgba(((p & 0x00ffffffu) << 8) | (p >> 24));
}

bool WindowHandle::is_open() const {
  return find() != nullptr;
}

std::expected<void, Error> WindowHandle::activate() const {
  Window* w = find();
  if (!w)
    return std::unexpected(Error{"window not found"});
  w->activate();
  return {};
}

Window* WindowHandle::find() const {
  // A handle without an app is never open and activate() reports "window not found".
  return app_ ? app_->impl().find_window(id_) : nullptr;
}

// ---- Impl: the platform window ----

Window::Impl::Impl(App& a, unsigned long long i, detail::AnyView r) : app(a), id(i), root(std::move(r)) {}
Window::Impl::~Impl() = default;

std::expected<void, Error> Window::Impl::open(const WindowOptions& options) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen)
    return std::unexpected(Error{"no display is available"});
  native = std::make_unique<NativeWindow>(*this);
  native->setTitle(QString::fromStdString(options.title));
  if (options.min_size) {
    // Sizes are rounded up, so a width of 300.2 asks for 301 pixels.
    native->setMinimumSize(QSize(static_cast<int>(std::ceil(options.min_size->width)),
                                 static_cast<int>(std::ceil(options.min_size->height))));
  }
  QSize size(static_cast<int>(std::ceil(options.size.width)),
             static_cast<int>(std::ceil(options.size.height)));
  QRect area = screen->availableGeometry();
  // Half of what the display leaves free on each side; QRect::center() is a pixel short of the middle of
  // an even extent.
  const QSize free = area.size() - size;
  // With a 1920-wide free area and an 800-wide window, free is 1120 and the window starts 560
  // pixels in; a window larger than the area gets a negative offset.
  native->setGeometry(QRect(area.topLeft() + QPoint(free.width() / 2, free.height() / 2), size));
  if (!options.app_id.empty()) {
    // Wayland hands the desktop file name to the compositor as the window's app id (Qt cuts a trailing
    // ".desktop" off it); X11 knows a window's application by its class, which Qt takes from the
    // program's name, so it is set here.
    QGuiApplication::setDesktopFileName(QString::fromStdString(options.app_id));
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
      detail::set_window_class(x11->display(), native->winId(), options.app_id);
  }
  if (options.show)
    native->show();
  if (options.focus)
    native->requestActivate();
  return {};
}

void Window::Impl::hide() {
  if (native)
    native->hide();
}

void Window::Impl::schedule() {
  if (scheduled)
    return;
  scheduled = true;
  // The native window is the timer's receiver, so the expiry arrives as a QEvent::Timer in
  // NativeWindow::event.
  native->draw_soon.start(0, native.get());
}

detail::WindowImage* Window::Impl::x11_image() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11)
    return nullptr;
  const auto window = static_cast<unsigned long>(native->winId());
  // winId changes when the native window is recreated; x11_tried is updated even when no put image
  // is found, so a failed lookup is not repeated for the same window.
  if (window != x11_tried) {
    x11_tried = window;
    x11_pixels.reset();
    if (auto found = detail::WindowImage::for_window(x11->connection(), static_cast<xcb_window_t>(window)))
      x11_pixels.emplace(std::move(*found));
  }
  return x11_pixels ? &*x11_pixels : nullptr;
}

void Window::Impl::flush_to_screen(std::optional<QRect> area) {
  if (!native || !native->isExposed() || image.isNull())
    return;
  // Only premultiplied images take the direct path; any other format falls through to the backing
  // store.
  if (image.format() == QImage::Format_ARGB32_Premultiplied) {
    if (detail::WindowImage* screen = x11_image()) {
      // The area is clipped to the image; an empty result puts nothing, and the backing store is
      // still skipped.
      const QRect pixels = area ? *area & image.rect() : image.rect();
      if (!pixels.isEmpty()) {
        // The row stride is passed in pixels, four bytes each.
        screen->put(reinterpret_cast<const std::uint32_t*>(image.constBits()), image.bytesPerLine() / 4,
                    pixels.x(), pixels.y(), pixels.width(), pixels.height());
      }
      return;
    }
  }
  const QRect whole(QPoint(0, 0), native->size());
  QRect region = whole;
  if (native->store.size() != native->size())
    native->store.resize(native->size());  // its old content is gone: all of it
  else if (area)
    region = logical_rect(*area).toAlignedRect() & whole;
  if (region.isEmpty())
    return;
  native->store.beginPaint(region);
  {
    QPainter p(native->store.paintDevice());
    // Clipping is only needed for a partial update; the whole image is drawn either way.
    if (region != whole)
      p.setClipRect(region);
    p.drawImage(QPointF(0, 0), image);
  }
  native->store.endPaint();
  native->store.flush(region);
}

// ---- the native window ----

NativeWindow::NativeWindow(Window::Impl& w) : store(this), w_(w) {
  // A raster surface is what the QBackingStore used by flush_to_screen paints into.
  setSurfaceType(QSurface::RasterSurface);
}

namespace {
Modifiers modifiers_of(Qt::KeyboardModifiers m) {
  return {m.testFlag(Qt::ControlModifier), m.testFlag(Qt::AltModifier), m.testFlag(Qt::ShiftModifier),
          m.testFlag(Qt::MetaModifier)};
}
std::optional<MouseButton> button_of(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton:
      return MouseButton::Left;
    case Qt::RightButton:
      return MouseButton::Right;
    case Qt::MiddleButton:
      return MouseButton::Middle;
    default:
      return std::nullopt;
  }
}
Point point_of(const QPointF& p) {
  return {static_cast<float>(p.x()), static_cast<float>(p.y())};
}
}  // namespace

bool NativeWindow::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::Timer:
      // Timers other than draw_soon fall through to QWindow::event.
      if (static_cast<QTimerEvent*>(e)->timerId() != draw_soon.timerId())
        break;
      w_.draw();
      return true;
    case QEvent::Expose:
      if (isExposed()) {
        // When a frame exists, re-exposing the window copies the image already painted instead of
        // drawing again.
        if (w_.frame) {
          w_.flush_to_screen();
        } else {
          w_.schedule();
        }
      }
      return true;
    case QEvent::Resize:
      // break rather than return, so QWindow still handles the resize after the redraw is
      // scheduled.
      w_.schedule();
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* m = static_cast<QMouseEvent*>(e);
      // Buttons other than left, right and middle are consumed without reaching the layer.
      if (auto b = button_of(m->button())) {
        w_.mouse_down({*b, point_of(m->position()), modifiers_of(m->modifiers()),
                       e->type() == QEvent::MouseButtonDblClick ? 2 : 1});
      }
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* m = static_cast<QMouseEvent*>(e);
      if (auto b = button_of(m->button()))
        w_.mouse_up({*b, point_of(m->position()), modifiers_of(m->modifiers())});
      return true;
    }
    case QEvent::MouseMove: {
      auto* m = static_cast<QMouseEvent*>(e);
      std::optional<MouseButton> held;
      // Only the left button counts as held during a move.
      if (m->buttons().testFlag(Qt::LeftButton))
        held = MouseButton::Left;
      w_.mouse_move({point_of(m->position()), held, modifiers_of(m->modifiers())});
      return true;
    }
    case QEvent::Leave:
      w_.mouse_left();
      break;
    case QEvent::Wheel: {
      auto* wh = static_cast<QWheelEvent*>(e);
      // A pixel delta from the platform is used as is; otherwise one wheel notch (angleDelta 120)
      // scrolls 48 pixels.
      float dy = !wh->pixelDelta().isNull() ? static_cast<float>(wh->pixelDelta().y())
                                            : static_cast<float>(wh->angleDelta().y()) / 120.f * 48.f;
      w_.wheel(point_of(wh->position()), dy);
      return true;
    }
    case QEvent::KeyPress:
      // A key the layer does not handle goes on to QWindow::event.
      if (w_.key_down(*static_cast<QKeyEvent*>(e)))
        return true;
      break;
    case QEvent::InputMethod:
      w_.input_method(*static_cast<QInputMethodEvent*>(e));
      return true;
    case QEvent::InputMethodQuery:
      w_.input_query(*static_cast<QInputMethodQueryEvent*>(e));
      return true;
    case QEvent::Close:
      // The app closes the window; returning true keeps QWindow from running its own close
      // handling.
      w_.app.impl().close_window(w_.id);
      return true;
    default:
      break;
  }
  return QWindow::event(e);
}

}  // namespace ui
