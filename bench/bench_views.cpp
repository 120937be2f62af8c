// The real tracker view for a realistic day: signed in, on the clock at one of three companies, activity
// and screenshots tracked, two breaks taken. One frame with nothing changed, and one tick after another:
// the clock a second on, so the running timer's digits change, then the frame the ticker asks for.
//
// Time and heap allocations per frame come from the benchmark; instructions per tick from callgrind:
//   valgrind --tool=callgrind --toggle-collect='*tick_frame*' bench_views --benchmark_filter=Tick
// then the collected Ir divided by the last "ticks" counter (every tick run so far, warm-up included).
#include <benchmark/benchmark.h>
#include <date/tz.h>
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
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
std::atomic<std::size_t> allocations{0};
}  // namespace

// Every heap allocation of the program is counted; frees are not.
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size))
    return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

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
  // The wall clock the controller reads; the benchmarks move it.
  inline static std::int64_t now = 0;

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
    environment.platform = backend::Platform{store, [] { return now; }};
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

Fixture& fixture() {
  static Fixture f;
  return f;
}

void count_allocations(benchmark::State& state, std::size_t before) {
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations.load() - before),
                                                benchmark::Counter::kAvgIterations);
}

// The same state drawn again: nothing on screen changes.
void BM_TrackerViewFrame(benchmark::State& state) {
  Fixture& f = fixture();
  f.window->draw();
  const std::size_t before = allocations.load();
  for (auto _ : state)
    f.window->draw();
  count_allocations(state, before);
  state.counters["elements"] = static_cast<double>(ui::testing::BuiltFrame(*f.window).element_count());
}
BENCHMARK(BM_TrackerViewFrame)->Unit(benchmark::kMicrosecond);

std::size_t ticks = 0;

// What a tick on the clock costs the window: the controller re-renders a second later.
[[gnu::noinline]] void tick_frame(Fixture& f) {
  Fixture::now += 1000;
  f.tracker.update(*f.app, [](app::TrackerApp&, app::TrackerApp::Cx& cx) { cx.notify(); });
  f.app->run_until_idle();  // the window draws the frame the notification asked for
  ++ticks;
}

void BM_TrackerViewTick(benchmark::State& state) {
  Fixture& f = fixture();
  f.window->draw();
  const std::size_t before = allocations.load();
  for (auto _ : state)
    tick_frame(f);
  count_allocations(state, before);
  state.counters["ticks"] = static_cast<double>(ticks);
}
BENCHMARK(BM_TrackerViewTick)->Unit(benchmark::kMicrosecond);

}  // namespace
