#pragma once
// JobHandle<T>: the far end of a job started with `spawn` (backend/spawn.hpp). It knows nothing of any
// executor: whoever awaits it registers one callback and takes the output once the callback has run.
// A job runs to its end whether or not its handle is kept or awaited.

#include <cassert>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "backend/error_chain.hpp"

namespace kelozarne::backend {

namespace detail {

// Shared between the running job (which completes it once) and its handle.
template <class T>
class JobState {
 public:
  using Output = std::expected<T, ErrorChain>;

  void complete(Output output) {
    std::function<void()> callback;
    {
      std::lock_guard lock(mutex_);
      assert(!output_ && "a job completes once");
      output_.emplace(std::move(output));
      callback = std::move(callback_);
    }
    ready_.notify_all();
    if (callback) {
      callback();
    }
  }

  void on_ready(std::function<void()> callback) {
    {
      std::lock_guard lock(mutex_);
      assert(!registered_ && "one callback per job");
      registered_ = true;
      if (!output_) {
        callback_ = std::move(callback);
        return;
      }
    }
    callback();
  }

  Output take() {
    std::lock_guard lock(mutex_);
    assert(output_ && !taken_ && "take() once, after the job has finished");
    taken_ = true;
    return std::move(*output_);
  }

  Output wait() {
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return output_.has_value(); });
    }
    return take();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<Output> output_;
  std::function<void()> callback_;
  bool registered_ = false;
  bool taken_ = false;
};

}  // namespace detail

template <class T>
class JobHandle {
 public:
  explicit JobHandle(std::shared_ptr<detail::JobState<T>> state) : state_(std::move(state)) {}

  // Registers the one callback. It is called exactly once, from the thread that finishes the job, or
  // at once on the caller's thread when the job has already finished.
  void on_ready(std::function<void()> callback) { state_->on_ready(std::move(callback)); }

  // The job's output: its own success or ErrorChain, or a one-message ErrorChain when the job ended
  // with an exception. Call once, after the callback has run.
  std::expected<T, ErrorChain> take() { return state_->take(); }

  // Blocks the calling thread until the job has finished, then takes the output. For tests and
  // other threads that may block; never call it on a run-time worker.
  std::expected<T, ErrorChain> wait() { return state_->wait(); }

 private:
  std::shared_ptr<detail::JobState<T>> state_;
};

}  // namespace kelozarne::backend
