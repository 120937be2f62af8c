// What the HTTP layer takes from the machine: the system's trusted roots and the proxy variables.

#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "run.hpp"
#include "zarne_client/client.hpp"
#include "zarne_testing/service_double.hpp"

// Declared here so posix_spawnp can hand the test process's current environment on to tinyproxy.
extern char** environ;

namespace zarne_client {
namespace {

using namespace std::chrono_literals;
using testing::run;
using zarne_testing::Reply;
using zarne_testing::ServiceDouble;

// Gives each test process its own scratch directory under the system temp directory, with the pid
// as a suffix, emptied first so leftovers from an earlier run with the same pid do not leak in.
// For example, "zarne-client-tls" under pid 4242 becomes <temp>/zarne-client-tls-4242.
std::filesystem::path fresh_dir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Sets an environment variable for the test's length.
class Env {
 public:
  // The old value, or its absence, is saved before anything is changed, so the destructor can
  // restore it; a nullopt value unsets the variable.
  Env(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      old_ = old;
    }
    set(value);
  }
  // If the variable was absent before, it is unset again. Nested Env objects are undone in reverse
  // order of construction, so an outer value comes back correctly.
  ~Env() { set(old_); }

 private:
  void set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // Only the pointer is kept, so the caller's text must outlive the Env; the tests pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

// Makes one blocking TCP connect to the loopback port. It returns true only when something is
// listening there, which is how the Proxy checks that it is ready.
bool accepts_connections(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// Binding to port 0 lets the kernel pick an unused port, and getsockname reads it back. The socket
// is then closed so tinyproxy can bind that port; the port is only known to be free as of that
// close.
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// tinyproxy on a loopback port, in the foreground of a child process, for the test's length.
class Proxy {
 public:
  Proxy() : port_(free_port()) {
    const auto dir = fresh_dir("zarne-client-proxy");
    const auto config = (dir / "tinyproxy.conf").string();
    std::ofstream(config) << "Port " << port_
                          << "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 10\nMaxClients 8\n"
                          << "LogLevel Critical\n";
    std::string program = "tinyproxy", foreground = "-d", config_flag = "-c", config_path = config;
    char* argv[] = {program.data(), foreground.data(), config_flag.data(), config_path.data(), nullptr};
    // If tinyproxy cannot be started, pid_ stays -1. running() then reports false and the test's
    // assertion fails instead of waiting on a proxy that does not exist.
    if (::posix_spawnp(&pid_, "tinyproxy", nullptr, nullptr, argv, environ) != 0) {
      pid_ = -1;
      return;
    }
    // Polls at most 100 times, 20 ms apart, so roughly 2 s for the proxy to start listening. After
    // that the constructor returns anyway, and running() tells the caller whether the proxy came
    // up.
    for (int i = 0; i < 100 && !accepts_connections(port_); ++i) {
      std::this_thread::sleep_for(20ms);
    }
  }
  // Stops the child with SIGTERM, then waits for it, so it is collected rather than left behind
  // after the test.
  ~Proxy() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool running() const { return pid_ > 0 && accepts_connections(port_); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int port_;
  pid_t pid_ = -1;
};

// Answers every connection, one at a time, with the same bytes; then either closes it or holds it open
// until the server goes away (an answer whose body never ends) or until `gather` requests have arrived,
// when it answers them all at once.
class RawServer {
 public:
  enum class After { close, hold, gather };
  RawServer(std::string answer, After after, std::size_t gather = 0)
      : answer_(std::move(answer)), after_(after), gather_(gather) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 32);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Connections are served one after another on this thread. Each request gets a single recv of
    // at most 4096 bytes, and its content is never looked at.
    thread_ = std::thread([this] {
      for (;;) {
        const int fd = ::accept(listener_, nullptr, nullptr);
        // accept starts failing once the destructor shuts down and closes the listener, and that
        // ends the thread.
        if (fd < 0) {
          return;
        }
        char request[4096];
        [[maybe_unused]] auto got = ::recv(fd, request, sizeof request, 0);
        // In gather mode nothing is sent on arrival; the connection is only kept in held_.
        if (after_ != After::gather) {
          [[maybe_unused]] auto sent = ::send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
        }
        if (after_ == After::close) {
          ::close(fd);
        } else {
          held_.push_back(fd);
        }
        // With gather 6, the first five connections wait without an answer, and the sixth triggers
        // the answer to all six. A client that waited for one reply before opening the next
        // connection would never reach six.
        if (after_ == After::gather && held_.size() == gather_) {
          for (const int waiting : held_) {
            [[maybe_unused]] auto sent = ::send(waiting, answer_.data(), answer_.size(), MSG_NOSIGNAL);
            ::close(waiting);
          }
          held_.clear();
        }
      }
    });
  }
  // shutdown wakes the accept that is blocked, so join can return. held_ is touched only after
  // join, because until then the thread owns it.
  ~RawServer() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
    for (const int fd : held_) {
      ::close(fd);
    }
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  std::string answer_;
  After after_;
  std::size_t gather_;
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> held_;
  std::thread thread_;
};

TEST(Transport, AStatusOnlyOperationLeavesTheBodyUnread) {
  // The head promises 100 bytes of body, but only "{" is sent and the connection stays open, so
  // any attempt to read the whole body would hang.
  RawServer success("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{",
                    RawServer::After::hold);
  auto client = Client::create(success.url(), "t0k", 1500ms);
  ASSERT_TRUE(client);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(run(client->report_activity("c1", {0, 1, 1})));
  // Finishing well inside the 1500 ms limit shows that report_activity returned on the status
  // alone.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);

  // tracking does read the body, so this same server makes it run into the limit, and the result
  // is an Http timeout.
  const auto record = run(client->tracking("c1"));
  ASSERT_FALSE(record);
  ASSERT_TRUE(record.error().is<Error::Http>());
  EXPECT_EQ(record.error().get<Error::Http>()->kind, Error::Http::Kind::timeout);
}

TEST(Transport, ARefusalWhoseBodyNeverEndsStillCountsByItsStatus) {
  RawServer refusal("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 100\r\n\r\n{",
                    RawServer::After::hold);
  auto client = Client::create(refusal.url(), "t0k", 500ms);
  ASSERT_TRUE(client);
  // The body never ends here either, yet the 503 status alone decides the result, giving an Api
  // error rather than a timeout.
  const auto result = run(client->remove_time("c1", {1, 2}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), Error(Error::Api{503, "http_error", "Server returned HTTP 503"}));
}

// Exchanges of one Client in flight at once, awaited from two worker threads. (A plain server here: the
// service double's HTTP library is not built for the race detector.)
TEST(Transport, ManyAtOnceOnTwoWorkers) {
  const std::string body = R"({"activity":true,"screenshots":false})";
  // Content-Length matches the body exactly, so the client can finish reading before the server
  // closes the connection.
  RawServer service("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
                    RawServer::After::close);
  auto client = Client::create(service.url(), "t0k");
  ASSERT_TRUE(client);

  asio::io_context io;
  std::atomic<int> read{0};
  for (int i = 0; i < 12; ++i) {
    asio::co_spawn(io, client->tracking("c1"),
                   [&](std::exception_ptr, std::expected<zarne_core::TrackingSettings, Error> r) {
                     // read is atomic because completion handlers may run on either of the two
                     // threads calling io.run().
                     read += r && r->activity ? 1 : 0;
                   });
  }
  // Two threads run the same io_context, so the twelve exchanges of one Client proceed on both of
  // them.
  std::thread second([&] { io.run(); });
  io.run();
  second.join();
  EXPECT_EQ(read.load(), 12);
}

// No exchange waits for another to finish: a service that answers only once it holds all of them still
// answers every one, awaited on a single thread.
TEST(Transport, ExchangesInFlightAtOnceAreNotQueuedBehindEachOther) {
  constexpr int exchanges = 6;
  const std::string body = R"({"activity":true,"screenshots":false})";
  // gather equals the number of exchanges, so the server answers only once all six connections are
  // open. If requests were queued behind each other, none would be answered before the 10 s limit.
  RawServer service("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
                    RawServer::After::gather, exchanges);
  auto client = Client::create(service.url(), "t0k", 10s);  // the limit only guards against a hang
  ASSERT_TRUE(client);

  asio::io_context io;
  int read = 0;
  for (int i = 0; i < exchanges; ++i) {
    asio::co_spawn(io, client->tracking("c1"),
                   [&](std::exception_ptr, std::expected<zarne_core::TrackingSettings, Error> r) {
                     EXPECT_TRUE(r) << r.error();
                     read += r ? 1 : 0;
                   });
  }
  io.run();
  EXPECT_EQ(read, exchanges);
}

TEST(Transport, ASelfSignedCertificateIsRefused) {
  const auto tls = zarne_testing::make_self_signed(fresh_dir("zarne-client-tls").string());
  ServiceDouble service(tls);
  service.on("GET", "/api/companies", Reply{200, "[]", {}, {}});
  auto client = Client::create(service.url(), "t0k");
  // Creating the client still succeeds; the certificate is refused only when an exchange starts.
  ASSERT_TRUE(client) << service.url();
  const auto result = run(client->companies());
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().is<Error::Http>()) << result.error();
  // An empty log shows that no request reached the service over the refused connection.
  EXPECT_TRUE(service.requests().empty());
}

TEST(Transport, RequestsGoThroughTheProxyOfTheEnvironmentUnlessNoProxyNamesTheHost) {
  Proxy proxy;
  ASSERT_TRUE(proxy.running());
  ServiceDouble service;
  service.on("GET", "/api/companies", Reply{200, "[]", {}, {}});
  auto client = Client::create(service.url(), "t0k");
  ASSERT_TRUE(client);

  // http_proxy stays set across both blocks below; only no_proxy differs between them.
  Env http_proxy("http_proxy", proxy.url());
  {
    // Both spellings are unset, so no value inherited from the machine can exempt the loopback
    // host.
    Env no_proxy("no_proxy", std::nullopt), no_proxy_upper("NO_PROXY", std::nullopt);
    ASSERT_TRUE(run(client->companies()));
  }
  {
    Env no_proxy("no_proxy", "127.0.0.1");
    ASSERT_TRUE(run(client->companies()));
  }
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  // tinyproxy adds a Via header naming itself, and the bearer token must still arrive through it.
  EXPECT_NE(requests[0].header("via").value_or("").find("tinyproxy"), std::string::npos);
  EXPECT_EQ(requests[0].header("authorization"), "Bearer t0k");
  EXPECT_FALSE(requests[1].header("via"));
}

bool curl_in_process() {
  // RTLD_NOLOAD returns a handle only if the library is already loaded; it never loads it.
  return dlopen("libcurl.so.4", RTLD_NOLOAD | RTLD_LAZY) != nullptr;
}
// Read while the program's static objects are made, before main and so before any test has run.
const bool curl_at_start = curl_in_process();

// A start that only shows the sign-in form must not pay for loading curl and its thirty libraries.
TEST(Transport, CurlIsLoadedByTheFirstClientNotWithTheProgram) {
  EXPECT_FALSE(curl_at_start);
  // Port 1 and no token are enough, since the check is only that creating a Client loads curl.
  ASSERT_TRUE(Client::create("http://127.0.0.1:1", std::nullopt));
  EXPECT_TRUE(curl_in_process());
}

}  // namespace
}  // namespace zarne_client
