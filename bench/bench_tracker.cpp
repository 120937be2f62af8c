// One tracker tick, the call the ticker makes every second while on the clock.
#include <benchmark/benchmark.h>

#include "activity/tracker.hpp"

namespace {

void BM_TrackerTick(benchmark::State& state) {
  auto tracker = kelozarne::activity::Tracker::create("c-1", zarne_core::TrackingSettings{true, true, 5});
  std::int64_t now = 1'765'000'200'000;
  std::uint64_t random = 0x9E3779B97F4A7C15u;
  for (auto _ : state) {
    // A second per tick, so blocks, plans and spells turn over as in a day of work.
    now += 1'000;
    random = random * 6364136223846793005u + 1442695040888963407u;
    auto events = tracker.tick(now, (now / 1'000) % 400 < 300 ? 200 : 350'000, random);
    benchmark::DoNotOptimize(events);
    if (tracker.blocks.size() > 288) {
      tracker.blocks.erase(tracker.blocks.begin());
    }
  }
}
BENCHMARK(BM_TrackerTick);

}  // namespace
