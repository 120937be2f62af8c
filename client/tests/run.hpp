#pragma once
// Drives one operation to its end on a private io_context, as the network run-time would.

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <exception>
#include <optional>

namespace zarne_client::testing {

template <class T>
T run(asio::awaitable<T> operation) {
  asio::io_context io;
  std::optional<T> out;
  asio::co_spawn(io, std::move(operation), [&](std::exception_ptr failure, T value) {
    if (failure) {
      std::rethrow_exception(failure);
    }
    out.emplace(std::move(value));
  });
  io.run();
  return std::move(*out);
}

}  // namespace zarne_client::testing
