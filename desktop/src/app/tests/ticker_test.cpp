// The one-second ticker with the activity tracker, report rounds, screenshots, the idle prompt and the
// new local day.

#include "tests/fixture.hpp"

namespace kelozarne::app::testing {
namespace {

constexpr std::int64_t BLOCK = activity::block_ms;

class TickerTest : public AppTest {
 protected:
  const std::string activity_path = company_path("c1", "/activity");

  // On the clock at c1 with activity tracking and the given settings; the tracker holds no blocks yet.
  ui::Entity<TrackerApp> tracking_app(const std::string& settings = settings_json(true)) {
    serve_worker(true, settings);
    auto tracker = signed_in_app();
    EXPECT_TRUE(read(tracker).tracker);
    return tracker;
  }

  std::vector<std::int64_t> reported_blocks(std::size_t from = 0) const {
    std::vector<std::int64_t> out;
    const auto sent = requests_to("POST", activity_path);
    for (std::size_t i = from; i < sent.size(); ++i) {
      const auto& body = sent[i].body;
      const auto at = body.find("\"block_at\":") + 11;
      out.push_back(std::stoll(body.substr(at)));
    }
    return out;
  }

  // One second on, with the given idle time.
  void tick_a_second_later(const ui::Entity<TrackerApp>& e, double idle) {
    idle_seconds = idle;
    now += 1'000;
    tick(e);
  }

  // Answers each report by the block it names.
  void answer_reports(std::map<std::int64_t, int> statuses) {
    service.on("POST", activity_path, [statuses](const Recorded& r) {
      const auto at = r.body.find("\"block_at\":") + 11;
      const auto it = statuses.find(std::stoll(r.body.substr(at)));
      const int status = it == statuses.end() ? 204 : it->second;
      return reply(status, status == 204 ? "" : api_error(status, "no"));
    });
  }
};

TEST_F(TickerTest, OffTheClockTouchesNeitherTheSystemNorTheService) {
  serve_worker(false, settings_json(true));
  auto tracker = signed_in_app();
  const auto requests = service.requests().size();
  for (int i = 0; i < 3; ++i) {
    now += 1'000;
    tick(tracker);
  }
  app.run_until_idle();
  EXPECT_EQ(idle_queries, 0);
  EXPECT_EQ(service.requests().size(), requests);
  EXPECT_FALSE(read(tracker).idle_probed);
}

TEST_F(TickerTest, FirstTrackerProbesIdleTimeOnceAndTicksReadIt) {
  idle_seconds = std::numeric_limits<double>::infinity();
  auto tracker = tracking_app();
  EXPECT_TRUE(read(tracker).idle_probed);
  EXPECT_FALSE(read(tracker).idle_available);
  EXPECT_EQ(idle_queries, 1);

  // Not finite: nothing is counted, but the system is asked every second.
  tick(tracker);
  EXPECT_EQ(idle_queries, 2);
  EXPECT_TRUE(read(tracker).tracker->blocks.empty());

  idle_seconds = 0.5;
  now += 1'000;
  const auto requests = service.requests().size();
  tick(tracker);
  const auto counts = read(tracker).tracker->blocks.at(NOW);
  EXPECT_EQ(counts.tracked, 1);
  EXPECT_EQ(counts.active, 1);

  // A later tracker does not probe again.
  update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) {
    t.active->session.company_id = "c2";
    t.sync_activity(cx);
  });
  EXPECT_EQ(read(tracker).tracker->company_id, "c2");
  EXPECT_FALSE(read(tracker).idle_available);
  // The round and the final flush started above end inside the test, not during the teardown of the
  // application their results are posted to.
  settle(tracker);
  ASSERT_TRUE(service.wait_for_requests(requests + 2, 10s));
}

TEST_F(TickerTest, RoundOutcomesDecideWhichBlocksLeave) {
  struct Case {
    std::map<std::int64_t, int> statuses;  // by block; others 204
    std::vector<std::int64_t> tried;
    std::vector<std::int64_t> left;
  };
  // Two ended blocks and the running one.
  const std::int64_t b0 = NOW - 2 * BLOCK, b1 = NOW - BLOCK, b2 = NOW;
  const Case cases[] = {
      {{}, {b0, b1, b2}, {b2}},
      {{{b1, 409}}, {b0, b1, b2}, {b2}},
      {{{b0, 400}, {b1, 403}, {b2, 404}}, {b0, b1, b2}, {}},
      {{{b0, 500}}, {b0}, {b0, b1, b2}},
      {{{b1, 401}}, {b0, b1}, {b1, b2}},
  };
  auto tracker = tracking_app();
  for (const auto& c : cases) {
    answer_reports(c.statuses);
    update(tracker, [&](TrackerApp& t, TrackerApp::Cx&) {
      t.tracker->blocks = {{b0, {1, 2}}, {b1, {3, 4}}, {b2, {5, 6}}};
      t.tracker->last_sent = INT64_MIN;
    });
    const auto before = requests_to("POST", activity_path).size();
    tick(tracker);
    EXPECT_TRUE(read(tracker).reporting);
    settle(tracker);
    EXPECT_EQ(reported_blocks(before), c.tried);
    std::vector<std::int64_t> left;
    for (const auto& [start, counts] : read(tracker).tracker->blocks) {
      left.push_back(start);
    }
    EXPECT_EQ(left, c.left);
    EXPECT_TRUE(read(tracker).session());
  }
}

TEST_F(TickerTest, SentBlockLeavesWhenItHasEndedByTheTimeTheResultIsApplied) {
  auto tracker = tracking_app();
  service.on("POST", activity_path, reply(204, "", 200ms));
  update(tracker, [](TrackerApp& t, TrackerApp::Cx&) { t.tracker->blocks = {{NOW, {1, 1}}}; });
  now = NOW + BLOCK - 1'000;
  tick(tracker);
  // The block ends while its report is on the way; the seconds counted since are not reported.
  now = NOW + BLOCK;
  settle(tracker);
  EXPECT_FALSE(read(tracker).tracker->blocks.contains(NOW));
}

TEST_F(TickerTest, OneRoundAtATimeAndEveryTenthFetchesSettings) {
  auto tracker = tracking_app(settings_json(true, false, 5));
  service.on("POST", activity_path, reply(204, "", 300ms));
  update(tracker, [](TrackerApp& t, TrackerApp::Cx&) { t.report_rounds = 8; });
  tick(tracker);
  now += 61'000;
  tick(tracker);  // reports are due again, but the first round is still in flight
  EXPECT_EQ(read(tracker).report_rounds, 9u);
  settle(tracker);
  EXPECT_EQ(requests_to("POST", activity_path).size(), 1u);
  const auto settings_fetches = requests_to("GET", company_path("c1", "/tracking")).size();

  // The tenth round asks for the settings, which now turn tracking off: everything held is flushed.
  service.on("POST", activity_path, reply(500, api_error(500, "down")));
  service.on("GET", company_path("c1", "/tracking"), reply(200, settings_json(false)));
  now += 61'000;
  tick(tracker);
  settle(tracker);
  EXPECT_EQ(read(tracker).report_rounds, 10u);
  EXPECT_EQ(requests_to("GET", company_path("c1", "/tracking")).size(), settings_fetches + 1);
  EXPECT_FALSE(read(tracker).tracker);
  EXPECT_EQ(read(tracker).settings, (zarne_core::TrackingSettings{false, false, std::nullopt}));
  ASSERT_TRUE(app.run_until([&] { return requests_to("POST", activity_path).size() == 3; }, 5s));
  // The round's failed report, then the final flush of the block it still held.
  EXPECT_EQ(reported_blocks(1), (std::vector<std::int64_t>{NOW, NOW}));
}

TEST_F(TickerTest, CounterWrapsAndTenthRoundsStayOnMultiplesOfTen) {
  auto tracker = tracking_app();
  service.on("POST", activity_path, reply(204, ""));
  update(tracker, [](TrackerApp& t, TrackerApp::Cx&) { t.report_rounds = 4'294'967'295u; });
  const auto fetches = requests_to("GET", company_path("c1", "/tracking")).size();
  tick(tracker);
  settle(tracker);
  EXPECT_EQ(read(tracker).report_rounds, 0u);
  EXPECT_EQ(requests_to("GET", company_path("c1", "/tracking")).size(), fetches + 1);
}

TEST_F(TickerTest, RoundOfAStoppedTrackerIsDroppedWhole) {
  auto tracker = tracking_app();
  service.on("POST", activity_path, reply(204, "", 200ms));
  service.on("POST", company_path("c2", "/activity"), reply(204, ""));
  service.on("GET", company_path("c1", "/tracking"), reply(200, settings_json(true, true, 1)));
  update(tracker, [](TrackerApp& t, TrackerApp::Cx&) {
    t.report_rounds = 9;
    t.tracker->blocks = {{NOW, {1, 1}}};
  });
  tick(tracker);  // the tenth round: c1's block and c1's settings
  // While it is on its way the work session moves to c2, whose block has the same start.
  update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) {
    t.active->session.company_id = "c2";
    t.sync_activity(cx);
    t.tracker->blocks = {{NOW, {240, 240}}};
  });
  now = NOW + BLOCK;
  settle(tracker);
  const auto& t = read(tracker);
  ASSERT_TRUE(t.tracker);
  EXPECT_EQ(t.tracker->company_id, "c2");
  ASSERT_TRUE(t.tracker->blocks.contains(NOW));
  EXPECT_EQ(t.tracker->blocks.at(NOW).tracked, 240);
  EXPECT_EQ(t.settings, (zarne_core::TrackingSettings{true, false, std::nullopt}));
  EXPECT_FALSE(t.tracker->settings.screenshots);
}

TEST_F(TickerTest, RoundsStartWhileAUserOperationRuns) {
  auto tracker = tracking_app();
  service.on("POST", activity_path, reply(204, ""));
  service.on("GET", COMPANIES, reply(200, "[" + company_json("c1", "worker") + "]", 200ms));
  update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) { t.refresh(cx); });
  ASSERT_TRUE(read(tracker).busy);
  tick(tracker);
  EXPECT_TRUE(read(tracker).reporting);
  settle(tracker);
}

TEST_F(TickerTest, ClockOutEndsTrackingWhateverTheRefreshAnswers) {
  const auto clock_out = company_path("c1", "/sessions/w1/clock-out");
  struct Case {
    const char* name;
    Reply answer;
  };
  const Case cases[] = {
      {"closed", reply(200, R"({"id":"w1","company_id":"c1","user_id":"u1","started_at":1,"ended_at":2})")},
      {"already closed on the service", reply(404, api_error(404, "That work session is not open."))},
  };
  auto tracker = tracking_app(settings_json(true, true));
  service.on("POST", activity_path, reply(204, ""));
  service.on("POST", company_path("c1", "/activity/screenshots"), reply(200, R"({"id":"s","taken_at":0})"));
  for (const auto& c : cases) {
    // On the clock with a fresh tracker that has counted a second.
    service.on("GET", COMPANIES, reply(200, "[" + company_json("c1", "worker") + "]"));
    service.on("GET", ACTIVE, reply(200, active_json("c1")));
    update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) { t.refresh(cx); });
    settle(tracker);
    ASSERT_TRUE(read(tracker).tracker) << c.name;
    tick(tracker);
    settle(tracker);
    const auto reported = requests_to("POST", activity_path).size();

    service.on("POST", clock_out, c.answer);
    service.on("GET", COMPANIES, reply(503, api_error(503, "Down for a moment")));
    update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) { t.toggle(cx); });
    settle(tracker);
    {
      const auto& t = read(tracker);
      EXPECT_EQ(t.message, "Down for a moment") << c.name;
      EXPECT_FALSE(t.active) << c.name;
      EXPECT_FALSE(t.tracker) << c.name;
      EXPECT_TRUE(t.session()) << c.name;
    }
    // The running block goes out once in the final flush.
    ASSERT_TRUE(app.run_until([&] { return requests_to("POST", activity_path).size() == reported + 1; }, 5s))
        << c.name;

    // Minutes later nothing has been counted, reported or captured.
    const auto requests = service.requests().size();
    const int captured = captures;
    for (int i = 0; i < 3; ++i) {
      now += BLOCK / 2;
      tick(tracker);
    }
    app.run_until_idle();
    EXPECT_FALSE(read(tracker).reporting) << c.name;
    EXPECT_EQ(service.requests().size(), requests) << c.name;
    EXPECT_EQ(captures, captured) << c.name;
    now = NOW;
  }
}

TEST_F(TickerTest, ScreenshotAskedForDuringAClockOutIsTakenOnlyIfTheWorkerStays) {
  const auto clock_out = company_path("c1", "/sessions/w1/clock-out");
  const auto upload = company_path("c1", "/activity/screenshots");
  struct Case {
    int status;
    int captured;
  };
  for (const auto c : {Case{200, 0}, Case{500, 1}}) {
    now = NOW;
    captures = 0;
    auto tracker = tracking_app(settings_json(true, true));
    service.on("POST", activity_path, reply(204, ""));
    service.on("POST", upload, reply(200, R"({"id":"s","taken_at":0})"));
    service.on(
        "POST", clock_out,
        reply(c.status,
              c.status == 200 ? R"({"id":"w1","company_id":"c1","user_id":"u1","started_at":1,"ended_at":2})"
                              : api_error(c.status, "no"),
              200ms));
    service.on("GET", ACTIVE, reply(200, c.status == 200 ? "null" : active_json("c1")));
    tick(tracker);
    settle(tracker);
    const auto uploads = requests_to("POST", upload).size();
    update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) { t.toggle(cx); });
    // The last moment of the block: the tracker asks for its screenshot now.
    now = NOW + BLOCK - 1;
    tick(tracker);
    settle(tracker);
    if (c.captured > 0) {
      ASSERT_TRUE(app.run_until([&] { return requests_to("POST", upload).size() == uploads + 1; }, 5s));
    }
    app.run_until_idle();
    EXPECT_EQ(captures, c.captured) << c.status;
  }
}

TEST_F(TickerTest, IdleSpellRaisesThePromptAndALaterOneReplacesIt) {
  auto tracker = tracking_app(settings_json(true, false, 1));
  service.on("POST", activity_path, reply(204, ""));
  auto spell = [&](double seconds) {
    tick_a_second_later(tracker, seconds);
    tick_a_second_later(tracker, 0.0);
  };
  spell(120);
  const std::int64_t first_from = NOW + 1'000 - 120'000;
  EXPECT_EQ(read(tracker).idle, (std::pair<std::int64_t, std::int64_t>{first_from, NOW + 2'000}));
  spell(300);
  EXPECT_EQ(read(tracker).idle, (std::pair<std::int64_t, std::int64_t>{NOW + 3'000 - 300'000, NOW + 4'000}));
  settle(tracker);
}

TEST_F(TickerTest, ASleepRightAfterWorkIsOfferedFromTheLastInputOnceInputComesBack) {
  auto tracker = tracking_app(settings_json(true, false, 5));
  service.on("POST", activity_path, reply(204, ""));
  auto second = [&](double idle) { tick_a_second_later(tracker, idle); };
  second(0.3);
  const std::int64_t last_input = now - 300;
  // Half an hour asleep: the wall clock moves on, the clock the idle time counts on does not.
  now += 1'800'000;
  slept += 1'800'000;
  second(1.3);
  second(2.3);
  EXPECT_FALSE(read(tracker).idle) << "no input since the resume";
  second(0.2);
  EXPECT_EQ(read(tracker).idle, (std::pair<std::int64_t, std::int64_t>{last_input, now - 200}));
  settle(tracker);
}

TEST_F(TickerTest, AWallClockSteppedBackRebuildsNoReportedBlockAndTakesNoSecondScreenshot) {
  auto tracker = tracking_app(settings_json(true, true));
  service.on("POST", activity_path, reply(204, ""));
  service.on("POST", company_path("c1", "/activity/screenshots"),
             reply(200, R"({"id":"shot-1","taken_at":0})"));
  const std::int64_t b0 = NOW, b1 = NOW + BLOCK;
  // The last moment of each block: its screenshot is planned then and taken at once.
  for (const std::int64_t at : {b1 - 1, b1 + BLOCK - 1}) {
    now = at;
    tick(tracker);
    settle(tracker);
  }
  ASSERT_EQ(reported_blocks(), (std::vector<std::int64_t>{b0, b0, b1}));
  ASSERT_FALSE(read(tracker).tracker->blocks.contains(b0)) << "reported after its end";

  // The wall clock steps back into b0 and runs to its end.
  now -= BLOCK + 100'000;
  stepped -= BLOCK + 100'000;
  const auto reports = requests_to("POST", activity_path).size();
  while (now + 1'000 < b1) {
    now += 1'000;
    tick(tracker);
    settle(tracker);
  }
  EXPECT_EQ(reported_blocks(reports), std::vector<std::int64_t>{b1}) << "a round a minute after the last";
  EXPECT_FALSE(read(tracker).tracker->blocks.contains(b0));
  ASSERT_TRUE(read(tracker).tracker->shot);
  EXPECT_EQ(read(tracker).tracker->shot->block, b1) << "no second screenshot planned for b0";
  ASSERT_TRUE(app.run_until([&] { return captures >= 2; }, 5s));
  app.run_until_idle();
  EXPECT_EQ(captures, 2);
}

TEST_F(TickerTest, ScreenshotOfTheBlockIsUploadedWithTheTicksTime) {
  auto tracker = tracking_app(settings_json(true, true));
  service.on("POST", activity_path, reply(204, ""));
  service.on("POST", company_path("c1", "/activity/screenshots"),
             reply(200, R"({"id":"shot-1","taken_at":0})"));
  tick(tracker);
  now = NOW + BLOCK - 1;
  tick(tracker);
  settle(tracker);
  ASSERT_TRUE(app.run_until(
      [&] { return !requests_to("POST", company_path("c1", "/activity/screenshots")).empty(); }, 5s));
  const auto shot = requests_to("POST", company_path("c1", "/activity/screenshots"))[0];
  const auto prefix = fmt::format("taken_at={}&request_id=", NOW + BLOCK - 1);
  EXPECT_EQ(shot.query.substr(0, prefix.size()), prefix);
  EXPECT_EQ(shot.query.size(), prefix.size() + 36);
  EXPECT_EQ(shot.header("content-type"), "application/octet-stream");
  EXPECT_EQ(shot.body, std::string("\xFF\xD8\xFF\xD9"));
}

TEST_F(TickerTest, NewLocalDayResetsTheTotalsAndRefreshesOnceNothingRuns) {
  serve_worker(false);
  service.on("GET", company_path("c1", "/day"), reply(200, day_json("c1"), 200ms));
  auto tracker = signed_in_app();
  ASSERT_EQ(read(tracker).today.day, date::year{2025} / date::June / 15);
  update(tracker, [](TrackerApp& t, TrackerApp::Cx&) { t.today.worked_ms = 5; });

  now = NOW + 12 * 3'600'000;  // 2025-06-16 00:00 UTC
  update(tracker, [](TrackerApp& t, TrackerApp::Cx&) { t.busy = true; });
  tick(tracker);
  EXPECT_EQ(read(tracker).today.worked_ms, 5);

  update(tracker, [](TrackerApp& t, TrackerApp::Cx&) { t.busy = false; });
  tick(tracker);
  EXPECT_EQ(read(tracker).today, Today{});
  EXPECT_TRUE(read(tracker).busy);
  settle(tracker);
  EXPECT_EQ(read(tracker).today.day, date::year{2025} / date::June / 16);
}

TEST_F(TickerTest, SignedOutAcrossMidnightResetsOnce) {
  auto tracker = create();
  settle(tracker);
  update(tracker, [](TrackerApp& t, TrackerApp::Cx&) {
    t.today = Today{10, 20, 1, date::year{2025} / date::June / 14};
  });
  tick(tracker);
  EXPECT_EQ(read(tracker).today, Today{});
  EXPECT_FALSE(read(tracker).busy);
  app.run_until_idle();
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(TickerTest, TickerTaskTicksOnItsOwn) {
  serve_worker(true);
  store_session();
  service.on("POST", REFRESH, reply(200, auth_body()));
  auto e = environment();
  e.tick_interval = 10ms;
  auto tracker = app.new_entity<TrackerApp>(
      [&](TrackerApp::Cx& cx) { return TrackerApp::create(service.url(), cx, std::move(e)); });
  settle(tracker);
  update(tracker, [](TrackerApp& t, TrackerApp::Cx&) { t.today.day = date::year{2000} / 1 / 1; });
  // The new-day step of a tick of its own resets the totals.
  EXPECT_TRUE(app.run_until([&] { return read(tracker).today.day != date::year{2000} / 1 / 1; }, 5s));
}

}  // namespace
}  // namespace kelozarne::app::testing
