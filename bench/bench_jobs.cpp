// The cost of handing work to the network run-time and of the session's token lock: a spawn and its
// wait, a run_blocking hop, and lock hand-overs between jobs queued on one lock.
#include <benchmark/benchmark.h>

#include <vector>

#include "backend/async_mutex.hpp"
#include "backend/spawn.hpp"

namespace {

using kelozarne::backend::AsyncMutex;
using kelozarne::backend::Job;
using kelozarne::backend::JobHandle;

Job<int> nothing() {
  co_return 1;
}

void SpawnAndWait(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelozarne::backend::spawn(nothing()).wait());
  }
}
BENCHMARK(SpawnAndWait);

void RunBlockingHop(benchmark::State& state) {
  for (auto _ : state) {
    auto out = kelozarne::backend::spawn([]() -> Job<int> {
                 auto r = co_await kelozarne::backend::run_blocking([] { return 2; });
                 co_return *r;
               }).wait();
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(RunBlockingHop);

// Jobs that each take the lock once; the per-item time is one hand-over.
void LockHandOver(benchmark::State& state) {
  const int jobs = static_cast<int>(state.range(0));
  for (auto _ : state) {
    AsyncMutex mutex;
    std::vector<JobHandle<int>> handles;
    handles.reserve(jobs);
    for (int i = 0; i < jobs; ++i) {
      handles.push_back(kelozarne::backend::spawn([&mutex]() -> Job<int> {
        auto held = co_await mutex.lock();
        co_return 0;
      }));
    }
    for (auto& h : handles) {
      h.wait();
    }
  }
  state.SetItemsProcessed(state.iterations() * jobs);
}
BENCHMARK(LockHandOver)->Arg(64);

}  // namespace
