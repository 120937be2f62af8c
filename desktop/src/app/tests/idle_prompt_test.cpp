// The idle prompt's two answers.

#include "tests/fixture.hpp"

namespace kelozarne::app::testing {
namespace {

constexpr std::int64_t BLOCK = activity::block_ms;

class IdlePromptTest : public AppTest {
 protected:
  const std::string remove_path = company_path("c1", "/time/remove");

  void prompt(const ui::Entity<TrackerApp>& tracker, std::int64_t from, std::int64_t to) {
    update(tracker, [&](TrackerApp& t, TrackerApp::Cx&) { t.idle = std::pair{from, to}; });
  }
  void remove(const ui::Entity<TrackerApp>& tracker) {
    update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) { t.remove_idle(cx); });
  }
};

TEST_F(IdlePromptTest, RemovalForgetsWholeBlocksAndRefreshes) {
  serve_worker(true, settings_json(true, false, 5));
  service.on("POST", remove_path, reply(204, ""));
  auto tracker = signed_in_app();
  const std::int64_t b0 = NOW - 4 * BLOCK;
  update(tracker, [&](TrackerApp& t, TrackerApp::Cx&) {
    for (int i = 0; i < 4; ++i) {
      t.tracker->blocks[b0 + i * BLOCK] = {60, 60};
    }
  });
  const std::int64_t from = b0 + 100'000;
  const std::int64_t to = b0 + 3 * BLOCK + 100'000;
  prompt(tracker, from, to);
  remove(tracker);
  EXPECT_TRUE(read(tracker).busy);
  // "Keep it" during the removal closes the prompt at once; the removal still completes.
  update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) { t.keep_idle(cx); });
  EXPECT_FALSE(read(tracker).idle);
  const auto before = requests_to("GET", COMPANIES).size();
  settle(tracker);

  const auto sent = requests_to("POST", remove_path);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, fmt::format(R"({{"from":{},"to":{}}})", from, to));
  std::vector<std::int64_t> left;
  for (const auto& [start, counts] : read(tracker).tracker->blocks) {
    left.push_back(start);
  }
  EXPECT_EQ(left, (std::vector<std::int64_t>{b0, b0 + 3 * BLOCK}));
  EXPECT_EQ(requests_to("GET", COMPANIES).size(), before + 1);
}

TEST_F(IdlePromptTest, RefusedRemovalKeepsThePromptForAnotherTry) {
  serve_worker(true);
  service.on("POST", remove_path, reply(404, api_error(404, "No such time")));
  auto tracker = signed_in_app();
  prompt(tracker, 1, 2);
  remove(tracker);
  settle(tracker);
  EXPECT_EQ(read(tracker).message, "No such time");
  EXPECT_EQ(read(tracker).idle, (std::pair<std::int64_t, std::int64_t>{1, 2}));
  EXPECT_FALSE(read(tracker).busy);

  // 401 ends the session, and the prompt survives it.
  service.on("POST", remove_path, reply(401, api_error(401, "expired")));
  remove(tracker);
  settle(tracker);
  EXPECT_TRUE(read(tracker).auth.is<Auth::SignedOut>());
  EXPECT_EQ(read(tracker).idle, (std::pair<std::int64_t, std::int64_t>{1, 2}));
}

TEST_F(IdlePromptTest, CompanyNamedIsTheTrackersThenTheOpenSessionsThenTheSelected) {
  serve_worker(false);
  auto tracker = signed_in_app();
  for (const char* id : {"t", "s", "c1"}) {
    service.on("POST", company_path(id, "/time/remove"), reply(204, ""));
  }
  struct Case {
    bool tracker, active;
    std::string named;
  };
  for (const Case& c : {Case{true, true, "t"}, Case{false, true, "s"}, Case{false, false, "c1"}}) {
    update(tracker, [&](TrackerApp& t, TrackerApp::Cx&) {
      t.tracker.reset();
      if (c.tracker) {
        t.tracker = activity::Tracker::create("t", zarne_core::TrackingSettings{true, false, std::nullopt});
      }
      t.active.reset();
      if (c.active) {
        t.active = zarne_core::ActiveSession{{"w1", "s", "u1", NOW, std::nullopt}, "S"};
      }
      t.company = "c1";
      t.settings.reset();
    });
    prompt(tracker, 1, 2);
    remove(tracker);
    settle(tracker);
    EXPECT_EQ(requests_to("POST", company_path(c.named, "/time/remove")).size(), 1u) << c.named;
  }
}

TEST_F(IdlePromptTest, RemovalWithNothingToNameOrWhileBusyStartsNothing) {
  service.on("GET", COMPANIES, reply(200, "[]"));
  service.on("GET", ACTIVE, reply(200, "null"));
  auto tracker = signed_in_app();
  prompt(tracker, 1, 2);
  const auto before = service.requests().size();
  remove(tracker);
  EXPECT_FALSE(read(tracker).busy);
  update(tracker, [](TrackerApp& t, TrackerApp::Cx&) {
    t.company = "c1";
    t.busy = true;
  });
  remove(tracker);
  app.run_until_idle();
  EXPECT_EQ(service.requests().size(), before);
  EXPECT_TRUE(read(tracker).idle);
}

}  // namespace
}  // namespace kelozarne::app::testing
