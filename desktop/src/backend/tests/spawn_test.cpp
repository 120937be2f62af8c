/*
 * Tests the backend's job runner. spawn starts a coroutine Job on the shared runtime's workers and
 * returns a handle whose wait, take and on_ready give the job's expected result. An error the job
 * returns passes through unchanged. An exception thrown by the job, or by the callable that builds
 * it, comes back as a one-message error chain. Other tests check that dropped and detached jobs
 * still finish, that every caller of runtime() gets one instance served by two worker threads, and
 * that run_blocking hands work to a single separate thread and resumes on a worker.
 */
#include "backend/spawn.hpp"

#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "backend/describe.hpp"

namespace kelozarne::backend {
namespace {

using namespace std::chrono_literals;

// True when the calling thread is running the runtime's io executor, that is, when it is one of
// its workers.
bool on_worker() {
  return runtime().io().get_executor().running_in_this_thread();
}

Job<int> answer(int value) {
  co_return value;
}
Job<int> refuse() {
  co_return std::unexpected(ErrorChain(EncodingError{"bad pixels"}).context("encode"));
}
// The unreachable co_return makes this a coroutine, so the throw happens inside the job's body
// rather than while the Job is being made.
Job<int> blow_up() {
  throw std::runtime_error("boom");
  co_return 0;
}

TEST(Spawn, YieldsTheJobsOwnOutputSuccessOrError) {
  EXPECT_EQ(spawn(answer(42)).wait(), 42);

  auto failed = spawn(refuse()).wait();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "encode: bad pixels");
  EXPECT_NE(failed.error().downcast<EncodingError>(), nullptr);
}

TEST(Spawn, AnEscapedExceptionBecomesAOneMessageChain) {
  auto failed = spawn(blow_up()).wait();
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().contexts().empty());
  EXPECT_NE(failed.error().downcast<PlainMessage>(), nullptr);
  EXPECT_EQ(describe(failed.error()), "background job failed: boom");

  // Throwing an int carries no message, so describe gives only the fixed prefix with nothing after
  // it.
  auto odd = spawn([]() -> Job<int> {
               throw 7;
               co_return 0;
             }).wait();
  ASSERT_FALSE(odd);
  EXPECT_EQ(describe(odd.error()), "background job failed");

  // A callable that throws while making its job, before any job exists to catch it.
  auto unmade = spawn([]() -> Job<int> { throw std::runtime_error("no job"); }).wait();
  ASSERT_FALSE(unmade);
  EXPECT_EQ(describe(unmade.error()), "background job failed: no job");
}

TEST(Spawn, CallbackRunsOnceFromTheFinishingWorkerOrAtOnceWhenAlreadyDone) {
  std::promise<void> release;
  auto gate = release.get_future().share();
  // The job blocks on the shared future until release is set, so on_ready is registered while the
  // job is still running, and the callback must then come from the worker that finishes it.
  auto handle = spawn([gate]() -> Job<int> {
    gate.wait();
    co_return 5;
  });
  std::promise<bool> called_on_worker;
  std::atomic<int> calls = 0;
  handle.on_ready([&] {
    ++calls;
    called_on_worker.set_value(on_worker());
  });
  release.set_value();
  EXPECT_TRUE(called_on_worker.get_future().get());
  EXPECT_EQ(handle.take(), 5);
  EXPECT_EQ(calls, 1);

  auto done = spawn(answer(9));
  EXPECT_EQ(done.wait(), 9);
  auto late = spawn(answer(10));
  // The pause gives a worker time to finish answer(10) before on_ready is called.
  std::this_thread::sleep_for(20ms);
  const auto caller = std::this_thread::get_id();
  std::thread::id called_on;
  late.on_ready([&] { called_on = std::this_thread::get_id(); });
  // Finished long ago, so the callback ran before on_ready returned, on this thread.
  EXPECT_EQ(called_on, caller);
  EXPECT_EQ(late.take(), 10);
}

TEST(Spawn, AJobRunsToItsEndWhenNobodyAwaitsIt) {
  std::promise<int> spawned_result;
  std::promise<int> detached_result;
  {
    // The handle is destroyed at the end of this block, long before the timer fires; the promise
    // still being set shows that dropping a handle does not cancel its job.
    auto dropped = spawn([&spawned_result]() -> Job<int> {
      asio::steady_timer timer(co_await asio::this_coro::executor, 20ms);
      co_await timer.async_wait(asio::use_awaitable);
      spawned_result.set_value(1);
      co_return 1;
    });
  }
  // detach returns no handle at all; the test only checks that the body runs to its end, even
  // though it ends in an error.
  detach([&detached_result]() -> Job<int> {
    asio::steady_timer timer(co_await asio::this_coro::executor, 20ms);
    co_await timer.async_wait(asio::use_awaitable);
    detached_result.set_value(2);
    co_return std::unexpected(ErrorChain::message("dropped"));
  });
  EXPECT_EQ(spawned_result.get_future().get(), 1);
  EXPECT_EQ(detached_result.get_future().get(), 2);
}

TEST(Runtime, IsOneInstanceWithExactlyTwoWorkers) {
  std::vector<std::thread> callers;
  std::vector<Runtime*> seen(8);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Eight threads call runtime() at once, so its first construction is raced; each must still
    // see the same address.
    callers.emplace_back([&seen, i] { seen[i] = &runtime(); });
  }
  for (auto& caller : callers) {
    caller.join();
  }
  for (auto* r : seen) {
    EXPECT_EQ(r, seen.front());
  }

  std::mutex mutex;
  std::set<std::thread::id> workers;
  std::vector<JobHandle<int>> jobs;
  // Eight jobs that each hold a worker for 10 ms: a set of exactly two ids means both workers ran
  // jobs and no third thread did.
  for (int i = 0; i < 8; ++i) {
    jobs.push_back(spawn([&]() -> Job<int> {
      {
        std::lock_guard lock(mutex);
        workers.insert(std::this_thread::get_id());
      }
      std::this_thread::sleep_for(10ms);  // hold the worker, so the other one takes the next job
      co_return 0;
    }));
  }
  for (auto& job : jobs) {
    job.wait();
  }
  EXPECT_EQ(workers.size(), 2u);
}

TEST(RunBlocking, RunsOffTheWorkersAndResumesOnOne) {
  auto result = spawn([]() -> Job<std::pair<bool, bool>> {
                  // The callable passed to run_blocking runs off the worker pool, so inside holds
                  // false, yet the code after co_await is back on a worker.
                  auto inside = co_await run_blocking([] { return on_worker(); });
                  co_return std::pair{*inside, on_worker()};
                }).wait();
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->first);
  EXPECT_TRUE(result->second);

  auto thrown = spawn([]() -> Job<bool> {
                  auto inside =
                      co_await run_blocking([]() -> int { throw std::runtime_error("capture crashed"); });
                  co_return !inside && describe(inside.error()) == "background job failed: capture crashed";
                }).wait();
  EXPECT_EQ(thrown, true);
}

TEST(RunBlocking, AllBlockingWorkSharesOneThread) {
  // A capture's memory stays in the arena of the thread that ran it: however many jobs need blocking
  // work at once, it all runs on the same thread, one piece after another.
  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::vector<JobHandle<bool>> jobs;
  for (int i = 0; i < 6; ++i) {
    jobs.push_back(spawn([&]() -> Job<bool> {
      auto done = co_await run_blocking([&] {
        {
          std::lock_guard lock(mutex);
          threads.insert(std::this_thread::get_id());
        }
        std::this_thread::sleep_for(5ms);  // busy, so a pool of several would hand the next to another
      });
      // done has a value when the blocking callable returned normally.
      co_return done.has_value();
    }));
  }
  for (auto& job : jobs) {
    EXPECT_EQ(job.wait(), true);
  }
  // Six overlapping pieces of blocking work all recorded one thread id.
  EXPECT_EQ(threads.size(), 1u);
}

}  // namespace
}  // namespace kelozarne::backend
