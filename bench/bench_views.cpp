// One frame of the real tracker view (build, layout and paint) for a realistic day: signed in, on the
// clock at one of three companies, activity and screenshots tracked, two breaks taken.
#include <benchmark/benchmark.h>
#include <date/tz.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "activity/tracker.hpp"
#include "app/tracker_app.hpp"
#include "app/views/window.hpp"
#include "assets/assets.hpp"
#include "backend/bundle.hpp"
#include "backend/memory_store.hpp"
#include "ui/testing.hpp"
#include "ui/window.hpp"
#include "zarne_testing/service_double.hpp"

namespace {

using namespace kelozarne;
using namespace std::chrono_literals;

zarne_testing::Reply ok(std::string body) {
  zarne_testing::Reply r;
  r.body = std::move(body);
  return r;
}

struct Fixture {
  std::unique_ptr<ui::App> app;
  zarne_testing::ServiceDouble service;
  ui::Entity<app::TrackerApp> tracker;
  ui::Window* window = nullptr;
  std::int64_t now = 0;

  Fixture() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    app = std::make_unique<ui::App>();
    (void)app->text_system().add_fonts({assets::plex_sans_regular(), assets::plex_sans_semibold()});
    now = backend::system_now_ms();
    service.on("POST", "/api/auth/mobile/refresh",
               ok(fmt::format(R"({{"user":{{"id":"u1","email":"ana@example.com","name":"Ana Worker"}},)"
                              R"("session_id":"s1","access_token":"a","access_expires_at":{},)"
                              R"("refresh_token":"r","session_expires_at":{}}})",
                              now + 86'400'000, now + 2 * 86'400'000)));
    service.on("GET", "/api/companies", ok("[]"));
    service.on("GET", "/api/me/active-session", ok("null"));
    auto store = std::make_shared<backend::MemoryStore>();
    store->put(std::string(BUNDLE_ID), service.url(), R"({"refresh_token":"r0"})");
    app::Environment environment = app::system_environment();
    environment.platform = backend::Platform{store, &backend::system_now_ms};
    environment.tick_interval = 24h;
    tracker = app->new_entity<app::TrackerApp>(
        [&](app::TrackerApp::Cx& cx) { return app::TrackerApp::create(service.url(), cx, environment); });
    app->run_until([&] { return !tracker.read(*app).busy; }, 10s);

    tracker.update(*app, [&](app::TrackerApp& t, app::TrackerApp::Cx&) {
      t.companies = {{"c1", "Northwind Studio", zarne_core::Role::Worker},
                     {"c2", "Birch & Cedar Joinery", zarne_core::Role::Owner},
                     {"c3", "Harbour Lights Cooperative", zarne_core::Role::Manager}};
      t.company = "c1";
      zarne_core::ActiveSession active;
      active.session = {"w1", "c1", "u1", now - 2 * 3'600'000 - 17 * 60'000, std::nullopt};
      active.company_name = "Northwind Studio";
      t.active = active;
      t.tracker = activity::Tracker::create("c1", {true, true, 5});
      t.today.worked_ms = 3 * 3'600'000 + 10 * 60'000;
      t.today.break_ms = 45 * 60'000;
      t.today.break_count = 2;
    });
    app::show_window(tracker, *app);
    (void)tracker.read(*app).window->update([&](ui::Window& w, ui::App&) { window = &w; });
  }
};

void BM_TrackerViewFrame(benchmark::State& state) {
  static Fixture f;
  f.window->draw();
  for (auto _ : state)
    f.window->draw();
  state.counters["elements"] = static_cast<double>(ui::testing::BuiltFrame(*f.window).element_count());
}
BENCHMARK(BM_TrackerViewFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
