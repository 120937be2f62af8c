#pragma once
// A scripted stand-in for the time-clock service: a real HTTP server on 127.0.0.1 with a random port.
//
// Tests script answers per route (method and path as sent, before any decoding) and read back every
// request the server received, in arrival order. The server runs on its own threads from construction
// to destruction; all members are safe to call from any thread.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarne_testing {

using Headers = std::vector<std::pair<std::string, std::string>>;

// One answer. A delay holds the answer back (interrupted when the double stops), so a test can
// outlast a client's deadline without stalling its own shutdown.
struct Reply {
  int status = 200;
  std::string body;
  Headers headers;  // sent as given; a body gets "Content-Type: application/json" unless set here
  std::chrono::milliseconds delay{0};
};

// One request as the server saw it.
struct Recorded {
  std::string method;
  std::string path;   // as sent, percent-encoding intact
  std::string query;  // the raw text after "?", empty when there was none
  Headers headers;    // names lower-cased, in arrival order
  std::string body;
  std::chrono::steady_clock::time_point received;  // when the request was complete
  std::chrono::steady_clock::time_point answered;  // when the answer was handed back

  // The value of the first header with this (case-insensitive) name.
  std::optional<std::string> header(std::string_view name) const;
};

struct TlsFiles {
  std::string certificate;  // PEM file paths
  std::string private_key;
};

class ServiceDouble {
 public:
  ServiceDouble();                        // plain HTTP
  explicit ServiceDouble(const TlsFiles&);  // HTTPS with the given certificate
  ~ServiceDouble();
  ServiceDouble(const ServiceDouble&) = delete;
  ServiceDouble& operator=(const ServiceDouble&) = delete;

  // "http://127.0.0.1:<port>" (or https), with no trailing slash.
  std::string url() const;
  int port() const;

  // Answers for one route, used in order; the last one keeps answering. A route without a script
  // answers 404 with an error body.
  void on(std::string method, std::string path, std::vector<Reply> replies);
  void on(std::string method, std::string path, Reply reply);
  // An answer computed from the request, for every request on the route.
  void on(std::string method, std::string path, std::function<Reply(const Recorded&)> answer);

  std::vector<Recorded> requests() const;
  // Waits until at least n requests have arrived or the timeout passes; returns whether they did.
  bool wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Writes a fresh self-signed certificate for 127.0.0.1 and localhost into dir, returning the paths.
TlsFiles make_self_signed(const std::string& dir);

}  // namespace zarne_testing
