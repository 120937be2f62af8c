#pragma once
// An asynchronous mutex for coroutines on the network run-time: one holder at a time, waiters granted
// strictly in the order they asked, and a waiting coroutine is suspended, never holding a thread.

#include <asio/awaitable.hpp>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace kelozarne::backend {

class AsyncMutex {
 public:
  // Ownership of the lock; releasing it (destruction) hands the lock to the next waiter, if any.
  class Guard {
   public:
    Guard(Guard&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (mutex_ != nullptr) {
        mutex_->unlock();
      }
    }

   private:
    friend class AsyncMutex;
    explicit Guard(AsyncMutex* mutex) : mutex_(mutex) {}
    AsyncMutex* mutex_;
  };

  AsyncMutex() = default;
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  asio::awaitable<Guard> lock();

  // How many coroutines are waiting right now.
  std::size_t waiters() const;

 private:
  void unlock();

  mutable std::mutex mutex_;
  bool locked_ = false;
  std::deque<std::move_only_function<void()>> waiters_;
};

}  // namespace kelozarne::backend
