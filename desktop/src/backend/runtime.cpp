#include "backend/runtime.hpp"

#include <fmt/format.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace kelozarne::backend {

struct Runtime::Parts {
  asio::io_context io{WORKER_THREADS};
  asio::executor_work_guard<asio::io_context::executor_type> keep_running = asio::make_work_guard(io);
  // Started on first use. One thread: its work (the credential store, a capture every ten minutes)
  // is rare and never urgent, and one thread means one malloc arena, so the capture's memory peak is
  // kept once rather than once per pool thread.
  std::once_flag pool_once;
  std::unique_ptr<asio::thread_pool> pool;
  std::vector<std::thread> workers;
};

Runtime::Runtime() : parts_(std::make_unique<Parts>()) {
  try {
    for (int i = 0; i < WORKER_THREADS; ++i) {
      parts_->workers.emplace_back([io = &parts_->io] { io->run(); });
    }
  } catch (...) {
    // A worker that did start must be joined before the failure leaves, or destroying it ends the
    // process before the caller can say why the run-time did not start.
    parts_->io.stop();
    for (auto& worker : parts_->workers) {
      worker.join();
    }
    throw;
  }
}

Runtime::~Runtime() {
  parts_->keep_running.reset();
  parts_->io.stop();
  for (auto& worker : parts_->workers) {
    worker.join();
  }
  if (parts_->pool) {
    parts_->pool->join();
  }
}

asio::io_context& Runtime::io() {
  return parts_->io;
}
asio::thread_pool& Runtime::pool() {
  std::call_once(parts_->pool_once,
                 [this] { parts_->pool = std::make_unique<asio::thread_pool>(BLOCKING_THREADS); });
  return *parts_->pool;
}

namespace {

// Filled once and never emptied: jobs may still run while the process exits, so the run-time is
// deliberately never destroyed.
Runtime* RUNTIME = nullptr;
std::once_flag RUNTIME_ONCE;

}  // namespace

Runtime& runtime() {
  std::call_once(RUNTIME_ONCE, [] {
    try {
      RUNTIME = new Runtime();
    } catch (const std::exception& e) {
      fmt::print(stderr, "start network runtime: {}\n", e.what());
      std::abort();
    }
  });
  return *RUNTIME;
}

ErrorChain join_failure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const std::exception& e) {
    return ErrorChain::message(fmt::format("background job failed: {}", e.what()));
  } catch (...) {
    return ErrorChain::message("background job failed");
  }
}

}  // namespace kelozarne::backend
