#include <fontconfig/fontconfig.h>
#include <pthread.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "app_impl.hpp"
#include "window_impl.hpp"

namespace ui {

namespace {

void* load_font_configuration(void*) {
  FcInit();
  return nullptr;
}

void ensure_qt_application() {
  if (QCoreApplication::instance())
    return;
  // Qt's text system reads fontconfig's configuration (dozens of XML files) the first time it needs a
  // font, on the way to the first frame. Fontconfig loads it thread-safely once per process, so it is
  // read beside the connection to the display instead. Without the thread Qt reads it when it needs it.
  pthread_t fonts;
  const bool loading = pthread_create(&fonts, nullptr, load_font_configuration, nullptr) == 0;
  // Qt keeps pointers to these for the life of the process.
  static int argc = 1;
  static char name[] = "kelozarne";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  QGuiApplication::setQuitOnLastWindowClosed(false);
  if (loading)
    pthread_join(fonts, nullptr);
}

}  // namespace

App::App() : impl_(std::make_unique<Impl>(*this)) {
  ensure_qt_application();
  // A frame asked for during a turn of the loop (a tick, an answer, an input event) is drawn before the
  // loop waits again, not on a turn of its own: a turn is a poll, and on the clock there is one a second.
  // The window's zero timer stays as the net for frames asked for after this (while waiting, in a loop
  // that never waits).
  if (auto* dispatcher = QCoreApplication::eventDispatcher()) {
    impl_->before_wait = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                          [impl = impl_.get()] { impl->draw_due_frames(); });
  }
}

App::~App() {
  QObject::disconnect(impl_->before_wait);
  // Windows first: they hold their root views, and their native windows must go while Qt runs.
  auto windows = std::move(impl_->windows);
  windows.clear();
  globals_.clear();
}

App::UpdateScope::UpdateScope(App& a) : app(a) {
  ++app.impl_->update_depth;
}
App::UpdateScope::~UpdateScope() {
  if (--app.impl_->update_depth == 0)
    app.impl_->flush_deferred();
}

EntityId App::next_entity_id() {
  return impl_->next_entity++;
}

int App::run(std::function<void(App&)> on_launch) {
  detail::post_to_ui([this, alive = std::weak_ptr<int>(impl_->alive), on_launch = std::move(on_launch)] {
    if (alive.expired())
      return;
    UpdateScope scope(*this);
    on_launch(*this);
  });
  if (impl_->quit)
    return 0;
  return QCoreApplication::exec();
}

void App::quit() {
  impl_->quit = true;
  QCoreApplication::quit();
}

bool App::quit_requested() const {
  return impl_->quit;
}

void App::on_reopen(std::function<void(App&)> handler) {
  impl_->reopen = std::move(handler);
}

void App::reopen() {
  if (!impl_->reopen)
    return;
  UpdateScope scope(*this);
  impl_->reopen(*this);
}

void App::on_window_closed(std::function<void(App&)> handler) {
  impl_->window_closed.push_back(std::move(handler));
}

void App::activate() {
  if (Window* w = impl_->find_window(impl_->active_window))
    w->activate();
}

void App::open_url(std::string_view url) {
  if (impl_->url_opener) {
    impl_->url_opener(url);
    return;
  }
  QDesktopServices::openUrl(QUrl(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size()))));
}

void App::set_url_opener(std::function<void(std::string_view)> opener) {
  impl_->url_opener = std::move(opener);
}

void App::run_until_idle() {
  // Posted calls may post more; a few rounds drain what a test typically sets off.
  for (int i = 0; i < 8; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

bool App::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  QElapsedTimer clock;
  clock.start();
  QTimer tick;  // wakes the loop so the condition is checked even when nothing else happens
  tick.start(2);
  while (!done()) {
    if (clock.elapsed() >= timeout.count())
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

void App::run_for(std::chrono::milliseconds duration) {
  QElapsedTimer clock;
  clock.start();
  run_until([&] { return clock.elapsed() >= duration.count(); }, duration + std::chrono::seconds(1));
}

void App::notify(EntityId id) {
  for (auto& w : impl_->windows) {
    if (w->impl().shows(id))
      w->refresh();
  }
}

void App::defer(std::function<void(App&)> fn) {
  if (impl_->update_depth > 0) {
    impl_->deferred.push_back(std::move(fn));
    return;
  }
  detail::post_to_ui([this, alive = std::weak_ptr<int>(impl_->alive), fn = std::move(fn)] {
    if (alive.expired())
      return;
    UpdateScope scope(*this);
    fn(*this);
  });
}

void App::Impl::flush_deferred() {
  while (!deferred.empty()) {
    auto batch = std::move(deferred);
    deferred.clear();
    for (auto& fn : batch) {
      ++update_depth;
      fn(app);
      --update_depth;
    }
  }
}

FocusHandle App::focus_handle() {
  FocusHandle h;
  h.id_ = std::make_shared<const unsigned long long>(impl_->next_focus++);
  return h;
}

void App::bind_keys(std::vector<KeyBinding> bindings) {
  for (auto& b : bindings)
    impl_->bindings.push_back(std::move(b));
}

bool App::Impl::dispatch_global(const Action& action) {
  // The most recently installed handler of the type wins.
  for (auto it = app.global_actions_.rbegin(); it != app.global_actions_.rend(); ++it) {
    if (it->type == action.type()) {
      UpdateScope scope(app);
      it->fn(action, app);
      return true;
    }
  }
  return false;
}

TextSystem& App::text_system() {
  return impl_->text_system;
}

void App::write_to_clipboard(const ClipboardItem& item) {
  if (item.text())
    QGuiApplication::clipboard()->setText(QString::fromStdString(*item.text()));
  else
    QGuiApplication::clipboard()->clear();
}

std::optional<ClipboardItem> App::read_from_clipboard() const {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data || !data->hasText())
    return std::nullopt;
  return ClipboardItem::text(data->text().toStdString());
}

void App::play_system_bell() {
  ++impl_->bells;
  QApplication::beep();
}

int App::bells_played() const {
  return impl_->bells;
}

std::vector<WindowHandle> App::windows() const {
  std::vector<WindowHandle> out;
  for (auto& w : impl_->windows)
    out.push_back(w->handle());
  return out;
}

Window* App::Impl::find_window(unsigned long long id) const {
  for (auto& w : windows) {
    if (w->impl().id == id)
      return w.get();
  }
  return nullptr;
}

void App::Impl::draw_due_frames() {
  // By index: a frame's listeners may open or close windows.
  for (std::size_t i = 0; i < windows.size(); ++i) {
    Window::Impl& w = windows[i]->impl();
    if (w.scheduled)
      w.draw();
  }
}

void App::Impl::close_window(unsigned long long id) {
  auto it = std::find_if(windows.begin(), windows.end(), [&](auto& w) { return w->impl().id == id; });
  if (it == windows.end())
    return;
  std::shared_ptr<Window> closing(std::move(*it));
  windows.erase(it);
  closing->impl().hide();
  closing->impl().closed = true;
  detail::post_to_ui([closing] {});  // destroyed on a later turn: a listener inside it may be running
  UpdateScope scope(app);
  for (auto& handler : window_closed)
    handler(app);
}

std::expected<WindowHandle, Error> App::open_window_erased(const WindowOptions& options,
                                                           detail::AnyView root) {
  auto id = impl_->next_window++;
  auto impl = std::make_unique<Window::Impl>(*this, id, std::move(root));
  if (auto opened = impl->open(options); !opened)
    return std::unexpected(opened.error());
  std::unique_ptr<Window> window(new Window(std::move(impl)));
  window->impl().self = window.get();
  window->refresh();
  impl_->windows.push_back(std::move(window));
  impl_->active_window = id;
  return WindowHandle(this, id);
}

bool FocusHandle::is_focused(const Window& window) const {
  auto f = window.focused_id();
  return f && id_ && *f == *id_;
}

}  // namespace ui
