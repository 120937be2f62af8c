#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// An unbounded first-in, first-out channel from any thread into UI tasks.
//
//   auto [tx, rx] = ui::channel<Command>();
//   app.spawn([rx = std::move(rx)](ui::App& app) mutable -> ui::Task {
//     while (auto command = co_await rx.recv()) apply(*command);  // ends once every sender is gone
//   }).detach();
//
// `send` never blocks. `recv` gives a job (see task.hpp): awaited in a UI task it resumes on the UI
// thread with the next value, or with nothing once the channel is empty and every sender has been
// dropped.
namespace ui {

namespace detail {
template <class T>
struct ChannelState {
  std::mutex mutex;
  std::deque<T> queue;
  int senders = 1;
  bool receiver = true;
  std::function<void()> waiting;  // the pending receive's callback
};
}  // namespace detail

template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}
  Sender(const Sender& other) : state_(other.state_) {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
  }
  Sender(Sender&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() {
    if (!state_)
      return;
    std::function<void()> wake;
    {
      std::lock_guard lock(state_->mutex);
      if (--state_->senders == 0)
        wake = std::exchange(state_->waiting, nullptr);
    }
    if (wake)
      wake();
  }

  // False when the receiver is gone; the value is dropped then.
  bool send(T value) const {
    std::function<void()> wake;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver)
        return false;
      state_->queue.push_back(std::move(value));
      wake = std::exchange(state_->waiting, nullptr);
    }
    if (wake)
      wake();
    return true;
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  // One pending receive: a job whose output is the next value, or nothing once the channel closed.
  class Next {
   public:
    explicit Next(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}
    void on_ready(std::function<void()> callback) {
      std::unique_lock lock(state_->mutex);
      if (!state_->queue.empty() || state_->senders == 0) {
        lock.unlock();
        callback();
        return;
      }
      state_->waiting = std::move(callback);
    }
    std::optional<T> take() {
      std::lock_guard lock(state_->mutex);
      if (state_->queue.empty())
        return std::nullopt;
      T value = std::move(state_->queue.front());
      state_->queue.pop_front();
      return value;
    }

   private:
    std::shared_ptr<detail::ChannelState<T>> state_;
  };

  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  ~Receiver() {
    if (!state_)
      return;
    std::lock_guard lock(state_->mutex);
    state_->receiver = false;
    state_->queue.clear();
    state_->waiting = nullptr;
  }

  Next recv() { return Next(state_); }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace ui
