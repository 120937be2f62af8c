/*
 * Runs an httplib server on a thread of its own, with a catch-all handler per method. The handler
 * records each request and takes its answer from the scripts set through on. Scripts, records and
 * the stopping flag share one mutex. One condition variable wakes both wait_for_requests and
 * delayed answers, so destruction can cut delays short before it stops and joins the server.
 */
#include "zarne_testing/service_double.hpp"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace zarne_testing {

namespace {

// Lower-cases ASCII only; the unsigned char parameter keeps tolower defined for bytes above 0x7F.
std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Holds either a list of fixed replies walked by next, or a function; serve consults the function
// first when one is set.
struct Route {
  std::vector<Reply> replies;
  std::size_t next = 0;
  std::function<Reply(const Recorded&)> answer;
};

}  // namespace

// Recorded names are already lower-cased, so lowering the wanted name makes the match
// case-insensitive. With duplicates, the first wins.
std::optional<std::string> Recorded::header(std::string_view name) const {
  const auto wanted = lower(name);
  for (const auto& [key, value] : headers) {
    if (key == wanted) return value;
  }
  return std::nullopt;
}

struct ServiceDouble::State {
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  std::string scheme;
  int port = 0;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  bool stopping = false;
  std::map<std::pair<std::string, std::string>, Route> routes;
  std::vector<Recorded> requests;

  // The request is copied into a record before the lock is taken. Route lookup, recording and any
  // delay then happen under the lock, and the response is built after releasing it.
  void serve(const httplib::Request& req, httplib::Response& res) {
    Recorded rec;
    rec.method = req.method;
    // Path and query split at the first '?' of the raw target, so percent-encoding stays as sent.
    const auto question = req.target.find('?');
    rec.path = req.target.substr(0, question);
    rec.query = question == std::string::npos ? "" : req.target.substr(question + 1);
    for (const auto& [key, value] : req.headers) {
      // httplib adds the peer's address and port as pseudo headers; they were never sent.
      if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" || key == "LOCAL_PORT") continue;
      rec.headers.emplace_back(lower(key), value);
    }
    rec.body = req.body;
    rec.received = std::chrono::steady_clock::now();

    // The answer for any route without a script, or with an empty reply list.
    Reply reply{404, R"({"code":"not_found","message":"no scripted answer"})", {}, {}};
    std::unique_lock lock(mutex);
    if (auto it = routes.find({rec.method, rec.path}); it != routes.end()) {
      auto& route = it->second;
      if (route.answer) {
        reply = route.answer(rec);
      } else if (!route.replies.empty()) {
        // Past the end the last reply repeats: with two replies, requests 1, 2, 3 get replies 0,
        // 1, 1.
        reply = route.replies[std::min(route.next, route.replies.size() - 1)];
        ++route.next;
      }
    }
    // An index rather than a reference: the wait below releases the lock, and other handlers may
    // push and reallocate the vector meanwhile.
    const auto index = requests.size();
    requests.push_back(rec);
    changed.notify_all();
    if (reply.delay.count() > 0) {
      // Waiting releases the lock so other requests proceed, and it ends early once the destructor
      // sets stopping.
      changed.wait_for(lock, reply.delay, [&] { return stopping; });
    }
    requests[index].answered = std::chrono::steady_clock::now();
    lock.unlock();

    res.status = reply.status;
    bool has_type = false;
    for (const auto& [key, value] : reply.headers) {
      has_type = has_type || lower(key) == "content-type";
      res.set_header(key, value);
    }
    // An empty body with no Content-Type header sets no content at all.
    if (!reply.body.empty() || has_type) {
      std::string type = has_type ? res.get_header_value("Content-Type") : "application/json";
      res.set_content(reply.body, type.c_str());
    }
  }

  void start() {
    const auto handler = [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); };
    // One catch-all pattern per method: the script, not httplib's router, decides the answer.
    server->Get("(.*)", handler);
    server->Post("(.*)", handler);
    server->Put("(.*)", handler);
    server->Patch("(.*)", handler);
    server->Delete("(.*)", handler);
    port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("service double: cannot bind 127.0.0.1");
    thread = std::thread([this] { server->listen_after_bind(); });
    // stop() is a no-op until the accept loop runs, so a double dropped at once must wait for it.
    while (!server->is_running()) std::this_thread::yield();
  }

  // stopping is set under the lock before notifying, so a delayed answer waiting on the condition
  // sees it and returns.
  ~State() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    changed.notify_all();
    if (server) server->stop();
    // Joined after stop, so the accept loop has ended before the state it uses is destroyed.
    if (thread.joinable()) thread.join();
  }
};

ServiceDouble::ServiceDouble() : state_(std::make_unique<State>()) {
  state_->server = std::make_unique<httplib::Server>();
  state_->scheme = "http";
  state_->start();
}

ServiceDouble::ServiceDouble(const TlsFiles& tls) : state_(std::make_unique<State>()) {
  auto server = std::make_unique<httplib::SSLServer>(tls.certificate.c_str(), tls.private_key.c_str());
  if (!server->is_valid()) throw std::runtime_error("service double: certificate not usable");
  state_->server = std::move(server);
  state_->scheme = "https";
  state_->start();
}

ServiceDouble::~ServiceDouble() = default;

std::string ServiceDouble::url() const {
  return state_->scheme + "://127.0.0.1:" + std::to_string(state_->port);
}

int ServiceDouble::port() const { return state_->port; }

void ServiceDouble::on(std::string method, std::string path, std::vector<Reply> replies) {
  std::lock_guard lock(state_->mutex);
  // Replacing a route also resets its position in the reply list to the first reply.
  state_->routes[{std::move(method), std::move(path)}] = Route{std::move(replies), 0, {}};
}

void ServiceDouble::on(std::string method, std::string path, Reply reply) {
  on(std::move(method), std::move(path), std::vector<Reply>{std::move(reply)});
}

void ServiceDouble::on(std::string method, std::string path, std::function<Reply(const Recorded&)> answer) {
  std::lock_guard lock(state_->mutex);
  state_->routes[{std::move(method), std::move(path)}] = Route{{}, 0, std::move(answer)};
}

std::vector<Recorded> ServiceDouble::requests() const {
  // The lock makes this a consistent snapshot; later requests do not change the returned copy.
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

bool ServiceDouble::wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  // The predicate is checked before waiting, so this returns true at once if enough requests have
  // already arrived.
  return state_->changed.wait_for(lock, timeout, [&] { return state_->requests.size() >= n; });
}

TlsFiles make_self_signed(const std::string& dir) {
  TlsFiles files{dir + "/cert.pem", dir + "/key.pem"};
  // The certificate is valid for two days and names both localhost and 127.0.0.1. The paths are
  // single-quoted for the shell, and all output is discarded.
  const auto command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost"
                       " -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" +
                       files.private_key + "' -out '" + files.certificate + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("service double: openssl failed");
  return files;
}

}  // namespace zarne_testing
