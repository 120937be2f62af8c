/*
 * Tests for the UI coroutine tasks and channels. Tasks spawned on an `App` start on a later
 * event-loop turn and resume after timers. They stop where they wait once their handle is dropped,
 * and run on when detached. After awaiting a job that another thread finishes, they resume on the
 * UI thread. An escaped exception ends only its own task and prints one line on stderr.
 * `ThreadJob` keeps its state behind a `shared_ptr`, so a copy can watch a job that was moved into
 * `co_await`; the channel tests check ordered delivery from another thread and the failure to send
 * once the receiver is gone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "scene.hpp"
#include "ui/channel.hpp"

namespace {

using namespace ui;
using namespace std::chrono_literals;

// A job finished by a thread of its own: the completion interface of the network run-time's handles.
class ThreadJob {
 public:
  // The detached thread holds its own reference to the shared state, so it can finish after this
  // object is gone. It stores the result, records its thread id, marks the job done and takes the
  // callback, all under the lock. It then calls the callback outside the lock, so a callback that
  // reads the job, for example through `take`, does not block on the same mutex.
  explicit ThreadJob(std::chrono::milliseconds delay, int result) : shared_(std::make_shared<Shared>()) {
    std::thread([s = shared_, delay, result] {
      std::this_thread::sleep_for(delay);
      std::function<void()> callback;
      {
        std::lock_guard lock(s->mutex);
        s->result = result;
        s->worker = std::this_thread::get_id();
        s->done = true;
        callback = std::move(s->callback);
      }
      if (callback)
        callback();
    }).detach();
  }
  // If the job is already done, the callback runs at once on the caller's thread, after the lock
  // is released; otherwise it is stored for the worker thread to call. Only one callback is kept,
  // so a second call replaces the first.
  void on_ready(std::function<void()> callback) {
    std::unique_lock lock(shared_->mutex);
    if (shared_->done) {
      lock.unlock();
      callback();
      return;
    }
    shared_->callback = std::move(callback);
  }
  int take() {
    std::lock_guard lock(shared_->mutex);
    return shared_->result;
  }
  std::thread::id worker() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->worker;
  }
  bool done() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->done;
  }

 private:
  struct Shared {
    // Guards every field below; it is mutable so the const accessors `worker` and `done` can lock
    // it.
    mutable std::mutex mutex;
    bool done = false;
    int result = 0;
    std::thread::id worker;
    std::function<void()> callback;
  };
  std::shared_ptr<Shared> shared_;
};
// The tests below await `ThreadJob` directly and through `on_ui`, so it must satisfy the `Job`
// concept.
static_assert(Job<ThreadJob>);

struct Holder {
  Task task;
  int steps = 0;
};

TEST(Tasks, StartOnALaterTurnAndRunTimersInOrder) {
  App app;
  std::vector<int> log;
  auto task = app.spawn([&](App&) -> Task {
    log.push_back(1);
    co_await timer(20ms);
    log.push_back(2);
  });
  // `spawn` does not run the body before it returns: nothing is logged until the loop turns.
  EXPECT_TRUE(log.empty());
  ASSERT_TRUE(app.run_until([&] { return task.done(); }, 2s));
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
}

TEST(Tasks, ADroppedTaskStopsWhereItWaits) {
  App app;
  auto holder = app.new_entity<Holder>([](Context<Holder>&) { return Holder{}; });
  holder.update(app, [](Holder& h, Context<Holder>& cx) {
    // The task gets a weak handle, and `update` returns false once the entity is gone, which ends
    // the loop.
    h.task = cx.spawn([](WeakEntity<Holder> self, App& a) -> Task {
      for (;;) {
        co_await timer(5ms);
        if (!self.update(a, [](Holder& h, Context<Holder>&) { ++h.steps; }))
          co_return;
      }
    });
  });
  ASSERT_TRUE(app.run_until([&] { return holder.read(app).steps >= 2; }, 2s));
  // Assigning an empty `Task` drops the handle. Over the next 40 ms, which is eight timer periods,
  // the count must not move, so the coroutine stayed suspended at its timer.
  holder.update(app, [](Holder& h, Context<Holder>&) { h.task = Task(); });
  int steps = holder.read(app).steps;
  app.run_for(40ms);
  EXPECT_EQ(holder.read(app).steps, steps);
}

TEST(Tasks, ADetachedTaskRunsOnWithoutAHandle) {
  App app;
  bool finished = false;
  app.spawn([&](App&) -> Task {
       co_await timer(5ms);
       finished = true;
     })
      .detach();
  EXPECT_TRUE(app.run_until([&] { return finished; }, 2s));
}

TEST(Tasks, AJobFinishedOnAWorkerResumesOnTheUiThread) {
  App app;
  const auto ui_thread = std::this_thread::get_id();
  std::thread::id resumed_on;
  std::thread::id worker;
  int result = 0;
  auto task = app.spawn([&](App&) -> Task {
    ThreadJob job(10ms, 42);
    // The copy shares state with `job`, so it can still report the worker's thread id after `job`
    // is moved into `co_await`.
    ThreadJob observer = job;
    result = co_await std::move(job);
    resumed_on = std::this_thread::get_id();
    worker = observer.worker();
  });
  ASSERT_TRUE(app.run_until([&] { return task.done(); }, 2s));
  EXPECT_EQ(result, 42);
  EXPECT_EQ(resumed_on, ui_thread);
  EXPECT_NE(worker, ui_thread);

  // Already finished when awaited: still resumed from the event loop, through `on_ui`.
  ThreadJob finished(0ms, 7);
  // Wait until the worker has finished, so `on_ready` would call back synchronously on this
  // thread; `on_ui` must still route the resumption through the event loop.
  while (!finished.done())
    std::this_thread::sleep_for(1ms);
  auto again =
      app.spawn([&, finished](App&) mutable -> Task { result = co_await on_ui(std::move(finished)); });
  ASSERT_TRUE(app.run_until([&] { return again.done(); }, 2s));
  EXPECT_EQ(result, 7);
}

TEST(Tasks, AJobFinishingAfterItsTaskWasDroppedResumesNothing) {
  App app;
  bool resumed = false;
  // The job's 30 ms delay outlasts the task's scope, so the worker calls back after the task has
  // been dropped.
  ThreadJob job(30ms, 1);
  ThreadJob observer = job;
  {
    auto task = app.spawn([&, job](App&) mutable -> Task {
      co_await std::move(job);
      resumed = true;
    });
    app.run_until_idle();  // the task is now waiting for the job
  }
  ASSERT_TRUE(app.run_until([&] { return observer.done(); }, 2s));
  // Give any late resumption 20 ms more to show up before checking.
  app.run_for(20ms);
  EXPECT_FALSE(resumed);
}

}  // namespace

namespace {

TEST(Tasks, AnEscapedExceptionEndsOnlyItsTaskWithOneLine) {
  App app;
  auto holder = app.new_entity<Holder>([](Context<Holder>&) { return Holder{}; });
  bool after_throw = false;
  ::testing::internal::CaptureStderr();
  auto failing = app.spawn([&](App& a) -> Task {
    co_await timer(1ms);
    // Thrown inside an entity update: the entity must be usable again afterwards.
    holder.update(a, [](Holder&, Context<Holder>&) { throw std::runtime_error("no zone"); });
    after_throw = true;
  });
  // A second task must still finish, showing that the exception ended only `failing`.
  auto other = app.spawn([&](App&) -> Task { co_await timer(5ms); });
  const bool ended = app.run_until([&] { return failing.done() && other.done(); }, 2s);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ended);
  EXPECT_FALSE(after_throw);
  EXPECT_NE(err.find("UI task failed: no zone\n"), std::string::npos) << err;
  // The throw inside `update` must have left the entity usable, with its count untouched until
  // now.
  holder.update(app, [](Holder& h, Context<Holder>&) { ++h.steps; });
  EXPECT_EQ(holder.read(app).steps, 1);
}

TEST(Channels, ValuesFromOtherThreadsArriveInOrderOnTheUiThreadUntilEverySenderIsGone) {
  ui::App app;
  auto [tx, rx] = ui::channel<int>();
  const auto ui_thread = std::this_thread::get_id();
  std::vector<int> received;
  bool ended = false;
  auto task = app.spawn([&, rx = std::move(rx)](ui::App&) mutable -> ui::Task {
    // `recv` yields an empty optional once every sender is gone, which ends the loop and sets
    // `ended`.
    while (auto value = co_await rx.recv()) {
      EXPECT_EQ(std::this_thread::get_id(), ui_thread);
      received.push_back(*value);
    }
    ended = true;
  });
  std::thread producer([tx = std::move(tx)] {
    for (int i = 0; i < 100; ++i)
      tx.send(i);
  });
  producer.join();  // its sender, the last one, is gone with the thread's lambda
  ASSERT_TRUE(app.run_until([&] { return ended; }, 2s));
  std::vector<int> expected(100);
  for (int i = 0; i < 100; ++i)
    expected[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(received, expected);
}

TEST(Channels, SendingAfterTheReceiverIsGoneFails) {
  auto [tx, rx] = ui::channel<int>();
  // The first send succeeds while `rx` exists; the block below moves `rx` into a local that is
  // destroyed at its closing brace, so the second send reports failure.
  EXPECT_TRUE(tx.send(1));
  { auto gone = std::move(rx); }
  EXPECT_FALSE(tx.send(2));
}

}  // namespace
