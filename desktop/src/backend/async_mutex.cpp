/*
 * Implements a first-come-first-served asynchronous lock. lock() suspends the coroutine until it
 * is granted, either at once or later by unlock(). The Guard that lock() returns calls unlock().
 * The std::mutex guards only locked_ and the waiter queue, and it is released before any grant
 * runs.
 */
#include "backend/async_mutex.hpp"

#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

namespace kelozarne::backend {

asio::awaitable<AsyncMutex::Guard> AsyncMutex::lock() {
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
      [this](auto resume) {
        // Resuming through a post means a waiter never runs inside this initiation or inside
        // unlock().
        auto grant = [resume = std::move(resume)]() mutable { asio::post(std::move(resume)); };
        std::unique_lock lock(mutex_);
        if (locked_) {
          waiters_.emplace_back(std::move(grant));
          return;
        }
        locked_ = true;
        lock.unlock();
        grant();
      },
      asio::use_awaitable);
  co_return Guard(this);
}

void AsyncMutex::unlock() {
  std::unique_lock lock(mutex_);
  if (waiters_.empty()) {
    locked_ = false;
    return;
  }
  // The lock passes straight to the first waiter, so a late arrival can never overtake it.
  auto next = std::move(waiters_.front());
  waiters_.pop_front();
  // locked_ stays true across the hand-over, so the lock is never free between holders.
  lock.unlock();
  next();
}

std::size_t AsyncMutex::waiters() const {
  std::lock_guard lock(mutex_);
  return waiters_.size();
}

}  // namespace kelozarne::backend
