#include "backend/async_mutex.hpp"

#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "backend/spawn.hpp"

namespace kelozarne::backend {
namespace {

using namespace std::chrono_literals;

void wait_until(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!condition()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "timed out";
    std::this_thread::sleep_for(1ms);
  }
}

TEST(AsyncMutex, GrantsWaitersInArrivalOrderOneAtATimeWithoutHoldingThreads) {
  AsyncMutex mutex;
  // The test thread takes the lock first, through a job, and keeps it while the waiters queue up.
  auto first =
      spawn([&]() -> Job<std::optional<AsyncMutex::Guard>> { co_return co_await mutex.lock(); }).wait();
  ASSERT_TRUE(first);

  constexpr int WAITERS = 8;  // four times the workers: waiting must not occupy a thread
  std::mutex record_mutex;
  std::vector<int> order;
  std::atomic<int> inside = 0;
  std::atomic<int> most_inside = 0;
  std::vector<JobHandle<int>> jobs;
  for (int i = 0; i < WAITERS; ++i) {
    jobs.push_back(spawn([&, i]() -> Job<int> {
      auto guard = co_await mutex.lock();
      const int now_inside = ++inside;
      most_inside = std::max(most_inside.load(), now_inside);
      {
        std::lock_guard lock(record_mutex);
        order.push_back(i);
      }
      asio::steady_timer timer(co_await asio::this_coro::executor, 2ms);
      co_await timer.async_wait(asio::use_awaitable);
      --inside;
      co_return i;
    }));
    wait_until([&] { return mutex.waiters() == static_cast<std::size_t>(i + 1); });
  }

  EXPECT_TRUE(order.empty());
  first->reset();  // releases the lock from this thread
  for (auto& job : jobs) {
    job.wait();
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(most_inside, 1);
  EXPECT_EQ(mutex.waiters(), 0u);

  // Free again: a new holder is granted at once.
  auto again = spawn([&]() -> Job<bool> {
                 auto guard = co_await mutex.lock();
                 co_return true;
               }).wait();
  EXPECT_EQ(again, true);
}

}  // namespace
}  // namespace kelozarne::backend
