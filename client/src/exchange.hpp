#pragma once
// HTTP/1.1 exchanges with libcurl's multi interface, driven by the awaiting Asio executor: its threads
// run curl whenever a socket is ready or a timer is due, and no thread ever waits on the network.

#include <asio/any_io_executor.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zarne_client/error.hpp"

typedef void CURL;

namespace zarne_client::detail {

struct Request {
  bool post = false;
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
  // False for an operation that only needs the status: a success answer then ends the exchange as soon as
  // its head has arrived, with the body unread.
  bool wants_body = true;
};

struct Answer {
  std::uint16_t status = 0;
  std::string body;
};

// The HTTP handle of one Client: the deadline for the whole exchange, no redirects, no proxy of its own
// (curl reads the proxy variables), certificates checked against the system's roots. Each exchange runs on
// a fresh copy of it, so a Client may run several at once and no connection outlives its exchange.
class Http {
 public:
  static std::expected<std::shared_ptr<const Http>, Error> create(std::chrono::milliseconds deadline);
  ~Http();
  Http(const Http&) = delete;
  Http& operator=(const Http&) = delete;

  using Done = std::move_only_function<void(std::expected<Answer, Error>)>;

  // Starts one exchange whose sockets and timer are watched on a strand of `executor`; `done` is called
  // once, on that strand, with the answer or the failure. The request is kept until then.
  void start(Request request, asio::any_io_executor executor, Done done) const;

 private:
  explicit Http(CURL* handle) : handle_(handle) {}
  CURL* handle_;
  mutable std::mutex copying_;
};

}  // namespace zarne_client::detail
