// Reading answer bodies with the record rules, beside nlohmann/json's own DOM parse of the same bytes.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <string>

#include "zarne_core/records.hpp"

namespace {

std::string work_day_body() {
  std::string sessions, breaks;
  for (int i = 0; i < 200; ++i) {
    const long long start = 1700000000000LL + i * 600000LL;
    sessions += fmt::format(
        R"({}{{"session":{{"id":"session-{:04}-7f3a9c","company_id":"company-1","user_id":"user-42",)"
        R"("started_at":{},"ended_at":{}}},"duration_ms":540000}})",
        i == 0 ? "" : ",", i, start, start + 540000);
    breaks += fmt::format(R"({}{{"start":{},"end":{},"duration_ms":60000}})", i == 0 ? "" : ",",
                          start + 540000, start + 600000);
  }
  return fmt::format(
      R"({{"company_id":"company-1","user_id":"user-42","from":1700000000000,"to":1700086400000,)"
      R"("as_of":1700050000000,"worked_ms":108000000,"break_ms":12000000,"sessions":[{}],"breaks":[{}]}})",
      sessions, breaks);
}

std::string companies_body() {
  static constexpr const char* roles[] = {"owner", "manager", "worker"};
  std::string out = "[";
  for (int i = 0; i < 1000; ++i) {
    out +=
        fmt::format(R"({}{{"id":"company-{:05}-b1d2","name":"Company number {} \u00e9 Ltd.","role":"{}"}})",
                    i == 0 ? "" : ",", i, i, roles[i % 3]);
  }
  return out + "]";
}

template <class T>
void records(benchmark::State& state, const std::string& body) {
  for (auto _ : state) {
    auto read = zarne_core::from_json<T>(body);
    if (!read) {
      state.SkipWithError(read.error().message().c_str());
      break;
    }
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(body.size()));
}

void dom(benchmark::State& state, const std::string& body) {
  for (auto _ : state) {
    auto value = nlohmann::json::parse(body);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(body.size()));
}

const std::string work_day = work_day_body();
const std::string companies = companies_body();

void WorkDay200Sessions_Records(benchmark::State& state) {
  records<zarne_core::WorkDay>(state, work_day);
}
void WorkDay200Sessions_NlohmannDom(benchmark::State& state) {
  dom(state, work_day);
}
void Companies1000_Records(benchmark::State& state) {
  records<std::vector<zarne_core::Company>>(state, companies);
}
void Companies1000_NlohmannDom(benchmark::State& state) {
  dom(state, companies);
}

BENCHMARK(WorkDay200Sessions_Records);
BENCHMARK(WorkDay200Sessions_NlohmannDom);
BENCHMARK(Companies1000_Records);
BENCHMARK(Companies1000_NlohmannDom);

}  // namespace
