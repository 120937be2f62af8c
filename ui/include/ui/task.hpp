#pragma once

#include <chrono>
#include <concepts>
#include <coroutine>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// UI tasks: C++20 coroutines that always run on the UI thread.
//
//   ui::Task tick(ui::WeakEntity<Clock> clock, ui::App& app) {
//     for (;;) {
//       co_await ui::timer(std::chrono::seconds(1));
//       if (!clock.update(app, [](Clock& c, auto& cx) { c.advance(); cx.notify(); })) co_return;
//     }
//   }
//
// A task starts on a later turn of the event loop, never inside the call that spawned it. Dropping a
// held `Task` destroys the coroutine wherever it is suspended (its pending timer or job is then
// ignored); `detach()` lets it run to its end on its own.
namespace ui {

namespace detail {

struct TaskState {
  std::coroutine_handle<> frame;     // null once destroyed
  std::shared_ptr<void> keep_alive;  // the callable the coroutine came from, if any
  unsigned long long waits = 0;      // numbers each suspension, so a late wake-up is recognised
  bool running = false;
  bool owned = true;  // a Task handle still holds it
  bool detached = false;
};

// Resumes the task on the calling (UI) thread if it is still waiting for suspension `wait`.
void resume_task(const std::shared_ptr<TaskState>& state, unsigned long long wait);
// Runs `fn` on the UI thread on a later turn of the event loop; callable from any thread.
void post_to_ui(std::function<void()> fn);
// Runs `fn` on the UI thread after `delay`.
void post_to_ui_after(std::chrono::milliseconds delay, std::function<void()> fn);

}  // namespace detail

// Calls `on_readable` on the UI thread whenever the event loop finds `fd` readable (again and again
// while it stays so: the callback reads what waits), for as long as the watch lives. Made from the UI
// thread; inactive when no application runs, and once the application it was made in has ended.
class FdWatch {
 public:
  FdWatch();
  FdWatch(int fd, std::function<void()> on_readable);
  FdWatch(FdWatch&&) noexcept;
  FdWatch& operator=(FdWatch&&) noexcept;
  ~FdWatch();
  bool active() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class Task;

// Something that finishes on another thread: `on_ready` takes one callback, called exactly once from
// whatever thread finishes the work (at once if it already has); `take` then gives the output.
template <class H>
concept Job = std::movable<H> && requires(H h, std::function<void()> cb) {
  h.on_ready(std::move(cb));
  h.take();
};

template <Job H>
class JobAwaiter;

class Task {
 public:
  struct promise_type {
    std::shared_ptr<detail::TaskState> state = std::make_shared<detail::TaskState>();

    Task get_return_object();
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() noexcept;

    template <Job H>
    JobAwaiter<std::remove_cvref_t<H>> await_transform(H&& job) {
      return JobAwaiter<std::remove_cvref_t<H>>(std::forward<H>(job));
    }
    template <class A>
    requires(!Job<std::remove_cvref_t<A>>) A && await_transform(A&& awaitable) {
      return std::forward<A>(awaitable);
    }
  };

  Task() = default;
  Task(Task&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
  Task& operator=(Task&& other) noexcept;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task();

  // Lets the task run on without a handle; it frees itself when it ends.
  void detach() &&;
  // True once the coroutine has returned.
  bool done() const;
  // False for a default-constructed or moved-from Task.
  explicit operator bool() const { return state_ != nullptr; }

  // Used by the spawning functions: keeps `callable` alive as long as the coroutine and schedules its
  // first run.
  static Task start(Task task, std::shared_ptr<void> callable);

 private:
  explicit Task(std::shared_ptr<detail::TaskState> s) : state_(std::move(s)) {}
  void release();
  std::shared_ptr<detail::TaskState> state_;
};

namespace detail {
using TaskHandle = std::coroutine_handle<Task::promise_type>;
// Registers a suspension of the task and returns its number.
inline unsigned long long begin_wait(TaskHandle h) {
  return ++h.promise().state->waits;
}
}  // namespace detail

// `co_await ui::timer(d)`: resumes on the UI thread after `d`.
class TimerAwaiter {
 public:
  explicit TimerAwaiter(std::chrono::milliseconds delay) : delay_(delay) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(detail::TaskHandle h) {
    auto state = h.promise().state;
    auto wait = detail::begin_wait(h);
    detail::post_to_ui_after(delay_, [state, wait] { detail::resume_task(state, wait); });
  }
  void await_resume() const noexcept {}

 private:
  std::chrono::milliseconds delay_;
};
template <class Rep, class Period>
TimerAwaiter timer(std::chrono::duration<Rep, Period> delay) {
  return TimerAwaiter(std::chrono::ceil<std::chrono::milliseconds>(delay));
}

// `co_await job` (or `co_await ui::on_ui(std::move(job))`) inside a Task: suspends until the job's
// callback has run, then resumes on the UI thread (never on the thread that finished the job) with the
// job's output. When the task was dropped meanwhile, nothing resumes and the output is never taken.
template <Job H>
class JobAwaiter {
 public:
  explicit JobAwaiter(H job) : job_(std::move(job)) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(detail::TaskHandle h) {
    auto state = h.promise().state;
    auto wait = detail::begin_wait(h);
    job_.on_ready([state, wait] { detail::post_to_ui([state, wait] { detail::resume_task(state, wait); }); });
  }
  decltype(auto) await_resume() { return job_.take(); }

 private:
  H job_;
};
template <Job H>
JobAwaiter<H> on_ui(H job) {
  return JobAwaiter<H>(std::move(job));
}

}  // namespace ui
