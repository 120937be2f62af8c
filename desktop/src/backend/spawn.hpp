#pragma once
// Starting work on the network run-time (backend/runtime.hpp).
//
//   spawn(job)         starts the job at once and returns a JobHandle for its output
//   detach(job)        starts the job at once and drops its output
//   run_blocking(fn)   from inside a job: runs fn on the blocking pool and resumes on the worker
//
// A job is an `asio::awaitable<std::expected<T, ErrorChain>>` (Job<T>) or a callable returning one;
// prefer the callable form for lambdas with captures, since the run-time then keeps the callable (and
// so its captures) alive until the job ends. Jobs run to their end; nothing cancels them. An exception
// that escapes a job becomes a one-message ErrorChain (join_failure) at its handle.
//
// This header pulls in Asio's coroutine machinery, which is slow to compile: include it only in the
// sources that start jobs.

#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>
#include <concepts>
#include <expected>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "backend/error_chain.hpp"
#include "backend/job_handle.hpp"
#include "backend/runtime.hpp"

namespace kelozarne::backend {

template <class T>
using Job = asio::awaitable<std::expected<T, ErrorChain>>;

namespace detail {

template <class A>
struct JobOutput;
template <class T>
struct JobOutput<asio::awaitable<std::expected<T, ErrorChain>>> {
  using type = T;
};
template <class F>
using CallableOutput = typename JobOutput<std::invoke_result_t<F&>>::type;

// Runs a job to its end and hands its output, or the failure that escaped it, to `finish`.
template <class T, class Finish>
asio::awaitable<void> run_job(Job<T> job, Finish finish) {
  std::optional<std::expected<T, ErrorChain>> output;
  try {
    output.emplace(co_await std::move(job));
  } catch (...) {
    output.emplace(std::unexpected(join_failure(std::current_exception())));
  }
  finish(std::move(*output));
}

template <class F, class Finish>
asio::awaitable<void> run_callable(F make_job, Finish finish) {
  using T = CallableOutput<F>;
  // Making the job may throw too (a plain callable that builds it); that failure is the job's as well.
  std::optional<Job<T>> job;
  try {
    job.emplace(make_job());
  } catch (...) {
    finish(std::expected<T, ErrorChain>(std::unexpected(join_failure(std::current_exception()))));
    co_return;
  }
  co_await run_job<T>(std::move(*job), std::move(finish));
}

}  // namespace detail

template <class T>
JobHandle<T> spawn(Job<T> job) {
  auto state = std::make_shared<detail::JobState<T>>();
  asio::co_spawn(
      runtime().io(),
      detail::run_job<T>(std::move(job), [state](auto output) { state->complete(std::move(output)); }),
      asio::detached);
  return JobHandle<T>(state);
}

template <class F>
requires std::invocable<F&>
auto spawn(F make_job) -> JobHandle<detail::CallableOutput<F>> {
  using T = detail::CallableOutput<F>;
  auto state = std::make_shared<detail::JobState<T>>();
  asio::co_spawn(
      runtime().io(),
      detail::run_callable(std::move(make_job), [state](auto output) { state->complete(std::move(output)); }),
      asio::detached);
  return JobHandle<T>(state);
}

template <class T>
void detach(Job<T> job) {
  asio::co_spawn(runtime().io(), detail::run_job<T>(std::move(job), [](auto) {}), asio::detached);
}

template <class F>
requires std::invocable<F&>
void detach(F make_job) {
  asio::co_spawn(runtime().io(), detail::run_callable(std::move(make_job), [](auto) {}), asio::detached);
}

// From inside a job: runs `fn` on the blocking pool, then resumes the job on its own executor with
// fn's result, or with join_failure when fn threw.
template <class F>
auto run_blocking(F fn) -> asio::awaitable<std::expected<std::invoke_result_t<F&>, ErrorChain>> {
  using Output = std::expected<std::invoke_result_t<F&>, ErrorChain>;
  std::optional<Output> output;
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
      [&output, &fn](auto resume) {
        asio::post(runtime().pool(), [&output, &fn, resume = std::move(resume)]() mutable {
          try {
            if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
              fn();
              output.emplace();
            } else {
              output.emplace(fn());
            }
          } catch (...) {
            output.emplace(std::unexpected(join_failure(std::current_exception())));
          }
          // Back onto the job's own executor (a worker), never continuing on the pool thread.
          asio::post(std::move(resume));
        });
      },
      asio::use_awaitable);
  co_return std::move(*output);
}

}  // namespace kelozarne::backend
