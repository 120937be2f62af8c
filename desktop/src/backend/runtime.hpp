#pragma once
// The network run-time: one process-wide Asio io_context run by exactly two worker threads, with a
// one-thread pool beside it for blocking work (screen capture, JPEG encoding, the credential store),
// started when blocking work first comes. Created on first use, thread-safely, and never shut down. When the
// system refuses its threads or its I/O driver, the program ends with "start network runtime" and the cause.
//
// Starting work there: backend/spawn.hpp (which pulls in Asio; keep it out of widely included headers).

#include <exception>
#include <memory>

#include "backend/error_chain.hpp"

namespace asio {
class io_context;
class thread_pool;
}  // namespace asio

namespace kelozarne::backend {

class Runtime {
 public:
  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& io();     // run by the two workers; every job runs here
  asio::thread_pool& pool();  // blocking work only, one piece at a time

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

inline constexpr int WORKER_THREADS = 2;
inline constexpr int BLOCKING_THREADS = 1;

// The one run-time, created on the first call.
Runtime& runtime();

// The one-message ErrorChain that stands for a job (or blocking work) that ended with an exception.
ErrorChain join_failure(std::exception_ptr failure);

}  // namespace kelozarne::backend
