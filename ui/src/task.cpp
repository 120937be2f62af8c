#include "ui/task.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <string>

namespace ui {
namespace detail {

namespace {
void destroy_frame(TaskState& s) {
  if (s.frame) {
    s.frame.destroy();
    s.frame = nullptr;
  }
  // The callable may hold UI objects: free it here, on the UI thread, not wherever the last wake-up
  // reference dies.
  s.keep_alive.reset();
}
}  // namespace

void resume_task(const std::shared_ptr<TaskState>& state, unsigned long long wait) {
  TaskState& s = *state;
  if (!s.frame || s.running || s.waits != wait)
    return;
  s.running = true;
  s.frame.resume();
  s.running = false;
  // Dropped while it ran, or finished with nobody left to hold it.
  if ((s.frame.done() && !s.owned) || (!s.owned && !s.detached))
    destroy_frame(s);
}

void post_to_ui(std::function<void()> fn) {
  // A job may finish after the application has ended; nothing is left to resume then.
  if (auto* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void post_to_ui_after(std::chrono::milliseconds delay, std::function<void()> fn) {
  QTimer::singleShot(delay, QCoreApplication::instance(), std::move(fn));
}

}  // namespace detail

struct FdWatch::Impl {
  // Owned by the application, so it goes with it; the watch deletes it first when it ends sooner.
  QPointer<QSocketNotifier> notifier;
  ~Impl() { delete notifier.data(); }
};

FdWatch::FdWatch() = default;
FdWatch::FdWatch(int fd, std::function<void()> on_readable) {
  auto* app = QCoreApplication::instance();
  if (app == nullptr)
    return;
  impl_ = std::make_unique<Impl>();
  impl_->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, app);
  QObject::connect(impl_->notifier.data(), &QSocketNotifier::activated, impl_->notifier.data(),
                   [fn = std::move(on_readable)] { fn(); });
}
FdWatch::FdWatch(FdWatch&&) noexcept = default;
FdWatch& FdWatch::operator=(FdWatch&&) noexcept = default;
FdWatch::~FdWatch() = default;
bool FdWatch::active() const {
  return impl_ && !impl_->notifier.isNull();
}

Task Task::promise_type::get_return_object() {
  state->frame = std::coroutine_handle<promise_type>::from_promise(*this);
  return Task(state);
}

void Task::promise_type::unhandled_exception() noexcept {
  // The task ends here (the coroutine goes on to its final suspension and is freed like a finished
  // one). One line tells what was lost; ending the whole application over one task would lose more.
  std::string what = "unknown exception";
  try {
    throw;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  std::fprintf(stderr, "UI task failed: %s\n", what.c_str());
}

Task& Task::operator=(Task&& other) noexcept {
  if (this != &other) {
    release();
    state_ = std::exchange(other.state_, nullptr);
  }
  return *this;
}

Task::~Task() {
  release();
}

void Task::release() {
  if (!state_)
    return;
  auto s = std::exchange(state_, nullptr);
  s->owned = false;
  if (!s->running)
    detail::destroy_frame(*s);
}

void Task::detach() && {
  if (!state_)
    return;
  auto s = std::exchange(state_, nullptr);
  s->owned = false;
  s->detached = true;
  if (!s->running && s->frame && s->frame.done())
    detail::destroy_frame(*s);
}

bool Task::done() const {
  return !state_ || !state_->frame || state_->frame.done();
}

Task Task::start(Task task, std::shared_ptr<void> callable) {
  auto state = task.state_;
  state->keep_alive = std::move(callable);
  detail::post_to_ui([state] { detail::resume_task(state, 0); });
  return task;
}

}  // namespace ui
