#pragma once
// A TrackerApp on real parts: an offscreen ui::App, the service double on loopback, the in-memory
// credential store, and a machine whose time, time zone, idle time and screen the test sets.

#include <date/tz.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/tracker_app.hpp"
#include "backend/bundle.hpp"
#include "backend/memory_store.hpp"
#include "zarne_testing/service_double.hpp"

namespace kelozarne::app::testing {

using namespace std::chrono_literals;
using zarne_testing::Recorded;
using zarne_testing::Reply;

// 2025-06-15 12:00:00 UTC.
inline constexpr std::int64_t NOW = 1'749'988'800'000;
inline constexpr const char* COMPANIES = "/api/companies";
inline constexpr const char* ACTIVE = "/api/me/active-session";
inline constexpr const char* REFRESH = "/api/auth/mobile/refresh";
inline constexpr const char* LOGIN = "/api/auth/mobile/login";
inline constexpr const char* LOGOUT = "/api/auth/logout";

inline Reply reply(int status, std::string body, std::chrono::milliseconds delay = {}) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  r.delay = delay;
  return r;
}

inline std::string company_path(const std::string& id, const std::string& rest) {
  return "/api/companies/" + id + rest;
}

inline std::string auth_body(const std::string& refresh = "refresh-1") {
  return fmt::format(
      R"({{"user":{{"id":"u1","email":"ana@example.com","name":"Ana"}},"session_id":"s1","access_token":"access","access_expires_at":{},"refresh_token":"{}","session_expires_at":{}}})",
      NOW + 86'400'000, refresh, NOW + 2 * 86'400'000);
}

inline std::string api_error(int status, const std::string& message) {
  return fmt::format(R"({{"code":"e{}","message":"{}"}})", status, message);
}

inline std::string company_json(const std::string& id, const std::string& role) {
  return fmt::format(R"({{"id":"{}","name":"Company {}","role":"{}"}})", id, id, role);
}

inline std::string active_json(const std::string& company, const std::string& session = "w1") {
  return fmt::format(
      R"({{"session":{{"id":"{}","company_id":"{}","user_id":"u1","started_at":{}}},"company_name":"Company {}"}})",
      session, company, NOW - 3'600'000, company);
}

inline std::string settings_json(bool activity, bool screenshots = false,
                                 std::optional<int> idle_minutes = std::nullopt) {
  return fmt::format(R"({{"activity":{},"screenshots":{}{}}})", activity, screenshots,
                     idle_minutes ? fmt::format(R"(,"idle_minutes":{})", *idle_minutes) : "");
}

inline std::string day_json(const std::string& company, std::int64_t worked_ms = 0) {
  return fmt::format(
      R"({{"company_id":"{}","user_id":"u1","from":0,"to":0,"as_of":0,"worked_ms":{},"break_ms":0,"sessions":[],"breaks":[]}})",
      company, worked_ms);
}

class AppTest : public ::testing::Test {
 protected:
  ui::App app;
  zarne_testing::ServiceDouble service;
  std::shared_ptr<backend::MemoryStore> store = std::make_shared<backend::MemoryStore>();
  std::atomic<std::int64_t> now{NOW};
  // The machine's clocks that never step follow `now`, less the wall clock's steps; the one that
  // stands still in a suspend also less the time slept. A sleep adds to `now` and `slept`, a step of
  // the wall clock to `now` and `stepped`.
  std::atomic<std::int64_t> slept{0};
  std::atomic<std::int64_t> stepped{0};

  // The machine as the test sets it.
  std::mutex machine;
  std::optional<double> idle_seconds = 0.0;
  int idle_queries = 0;
  std::atomic<int> captures{0};
  std::vector<std::string> diagnostics;

  Environment environment() {
    Environment e;
    e.platform = backend::Platform{store, [this] { return now.load(); }};
    e.elapsed = [this] {
      const std::int64_t since_boot = now - stepped;
      return backend::Elapsed{since_boot - slept, since_boot};
    };
    e.zone = date::locate_zone("Etc/UTC");
    e.idle_seconds = [this] {
      std::lock_guard lock(machine);
      ++idle_queries;
      return idle_seconds;
    };
    e.capture = [this] {
      ++captures;
      return std::expected<std::vector<std::uint8_t>, backend::ErrorChain>(
          std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xD9});
    };
    e.sleep = [](std::chrono::milliseconds) -> asio::awaitable<void> { co_return; };
    e.diagnostic = [this](std::string_view line) {
      std::lock_guard lock(machine);
      diagnostics.emplace_back(line);
    };
    // Tests run the ticks themselves.
    e.tick_interval = 24h;
    return e;
  }

  void store_session(const std::string& refresh = "refresh-0") {
    store->put(std::string(BUNDLE_ID), service.url(), fmt::format(R"({{"refresh_token":"{}"}})", refresh));
  }

  // One worker company "c1" with the given settings, and an open work session there when `on_clock`.
  void serve_worker(bool on_clock, const std::string& settings = settings_json(false)) {
    service.on("GET", COMPANIES, reply(200, "[" + company_json("c1", "worker") + "]"));
    service.on("GET", ACTIVE, reply(200, on_clock ? active_json("c1") : "null"));
    service.on("GET", company_path("c1", "/tracking"), reply(200, settings));
    service.on("GET", company_path("c1", "/day"), reply(200, day_json("c1")));
  }

  ui::Entity<TrackerApp> create() {
    return app.new_entity<TrackerApp>(
        [&](TrackerApp::Cx& cx) { return TrackerApp::create(service.url(), cx, environment()); });
  }

  // A controller resumed from the store and refreshed.
  ui::Entity<TrackerApp> signed_in_app() {
    store_session();
    service.on("POST", REFRESH, reply(200, auth_body()));
    auto tracker = create();
    settle(tracker);
    EXPECT_TRUE(read(tracker).auth.is<Auth::SignedIn>());
    return tracker;
  }

  const TrackerApp& read(const ui::Entity<TrackerApp>& e) { return e.read(app); }

  template <class F>
  void update(const ui::Entity<TrackerApp>& e, F&& fn) {
    e.update(app, [&](TrackerApp& t, TrackerApp::Cx& cx) { fn(t, cx); });
  }

  // Runs the event loop until no user operation is in flight and no report round is pending.
  void settle(const ui::Entity<TrackerApp>& e) {
    ASSERT_TRUE(app.run_until([&] { return !read(e).busy && !read(e).reporting; }, 10s));
    app.run_until_idle();
  }

  void tick(const ui::Entity<TrackerApp>& e) {
    update(e, [](TrackerApp& t, TrackerApp::Cx& cx) { t.tick(cx); });
  }

  std::vector<Recorded> requests_to(const std::string& method, const std::string& path) const {
    std::vector<Recorded> out;
    for (auto& r : service.requests()) {
      if (r.method == method && r.path == path) {
        out.push_back(r);
      }
    }
    return out;
  }

  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (auto& r : service.requests()) {
      out.push_back(r.method + " " + r.path);
    }
    return out;
  }
};

}  // namespace kelozarne::app::testing
