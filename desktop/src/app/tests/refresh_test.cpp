// Refresh of companies, the open work session, settings and day totals; clock in and out.

#include "tests/fixture.hpp"

namespace kelozarne::app::testing {
namespace {

using RefreshTest = AppTest;

TEST_F(RefreshTest, ChoosesTheCompanyAndFetchesSettingsOnlyForTracked) {
  struct Case {
    const char* name;
    std::string companies;
    std::string active;
    std::optional<std::string> previous;
    std::optional<std::string> chosen;
    bool settings_fetched;
  };
  const std::string two = "[" + company_json("a", "worker") + "," + company_json("b", "owner") + "]";
  const Case cases[] = {
      {"previous kept", two, "null", "b", "b", true},
      {"previous gone: first", two, "null", "gone", "a", true},
      {"open session wins", two, active_json("b"), "a", "b", true},
      {"open session outside the list", two, active_json("x"), "a", "x", false},
      {"manager is not tracked", "[" + company_json("m", "manager") + "]", "null", std::nullopt, "m", false},
  };
  serve_worker(false);
  auto tracker = signed_in_app();
  for (const char* id : {"a", "b", "m", "x"}) {
    service.on("GET", company_path(id, "/tracking"), reply(200, settings_json(true)));
    service.on("GET", company_path(id, "/day"), reply(200, day_json(id)));
  }
  for (const auto& c : cases) {
    service.on("GET", COMPANIES, reply(200, c.companies));
    service.on("GET", ACTIVE, reply(200, c.active));
    const auto before = service.requests().size();
    update(tracker, [&](TrackerApp& t, TrackerApp::Cx& cx) {
      t.company = c.previous;
      t.refresh(cx);
    });
    settle(tracker);
    const auto& t = read(tracker);
    EXPECT_EQ(t.company, c.chosen) << c.name;
    EXPECT_EQ(t.settings.has_value(), c.settings_fetched) << c.name;
    std::vector<std::string> made;
    const auto all = paths();
    made.assign(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    std::vector<std::string> expected{"GET /api/companies", "GET /api/me/active-session"};
    if (c.settings_fetched) {
      expected.push_back("GET " + company_path(*c.chosen, "/tracking"));
    }
    expected.push_back("GET " + company_path(*c.chosen, "/day"));
    EXPECT_EQ(made, expected) << c.name;
  }
}

TEST_F(RefreshTest, NoCompaniesMeansTwoRequestsAndAnEmptyDay) {
  service.on("GET", COMPANIES, reply(200, "[]"));
  service.on("GET", ACTIVE, reply(200, "null"));
  auto tracker = signed_in_app();
  const auto& t = read(tracker);
  EXPECT_EQ(service.requests().size(), 3u);  // the renewal, the companies, the open work session
  EXPECT_EQ(t.company, std::nullopt);
  EXPECT_EQ(t.settings, std::nullopt);
  EXPECT_EQ(t.today, (Today{0, 0, 0, date::year{2025} / date::June / 15}));
}

TEST_F(RefreshTest, DayTotalsCountEndedSessionsAndTheServicesBreaks) {
  serve_worker(true);
  const auto day = fmt::format(
      R"({{"company_id":"c1","user_id":"u1","from":0,"to":0,"as_of":0,"worked_ms":99,"break_ms":700000,)"
      R"("sessions":[{{"session":{{"id":"s1","company_id":"c1","user_id":"u1","started_at":1,"ended_at":2}},"duration_ms":1000000}},)"
      R"({{"session":{{"id":"s2","company_id":"c1","user_id":"u1","started_at":3,"ended_at":4}},"duration_ms":500000}},)"
      R"({{"session":{{"id":"w1","company_id":"c1","user_id":"u1","started_at":5}},"duration_ms":400000}}],)"
      R"("breaks":[{{"start":2,"end":3,"duration_ms":1}},{{"start":4,"end":5,"duration_ms":1}}]}})");
  service.on("GET", company_path("c1", "/day"), reply(200, day));
  auto tracker = signed_in_app();
  EXPECT_EQ(read(tracker).today, (Today{1'500'000, 700'000, 2, date::year{2025} / date::June / 15}));
  // The day of the local time zone, asked for this worker.
  const auto asked = requests_to("GET", company_path("c1", "/day"));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].query, "from=1749945600000&to=1750032000000&user_id=u1");
}

TEST_F(RefreshTest, FailureReplacesNothing) {
  serve_worker(false, settings_json(true));
  auto tracker = signed_in_app();
  const auto before = read(tracker).today;
  service.on("GET", COMPANIES, reply(200, "[" + company_json("c9", "worker") + "]"));
  service.on("GET", company_path("c9", "/tracking"), reply(403, api_error(403, "No tracking for you")));
  update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) {
    t.company.reset();
    t.refresh(cx);
  });
  EXPECT_TRUE(read(tracker).busy);
  settle(tracker);
  const auto& t = read(tracker);
  EXPECT_EQ(t.message, "No tracking for you");
  ASSERT_EQ(t.companies.size(), 1u);
  EXPECT_EQ(t.companies[0].id, "c1");
  EXPECT_EQ(t.company, std::nullopt);
  EXPECT_TRUE(t.settings && t.settings->activity);
  EXPECT_EQ(t.today, before);
  EXPECT_TRUE(t.session());
}

// ---- clock in and out -------------------------------------------------------------------------------

using ClockTest = AppTest;

TEST_F(ClockTest, FailedClockInKeepsItsRequestIdForTheRetry) {
  serve_worker(false);
  auto tracker = signed_in_app();
  const auto clock_in = company_path("c1", "/clock-in");
  service.on(
      "POST", clock_in,
      std::vector<Reply>{reply(500, api_error(500, "Try later")),
                         reply(200, R"({"id":"w1","company_id":"c1","user_id":"u1","started_at":1})")});
  update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) { t.toggle(cx); });
  EXPECT_TRUE(read(tracker).busy);
  update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) { t.toggle(cx); });  // ignored while busy
  settle(tracker);
  EXPECT_EQ(read(tracker).message, "Try later");
  EXPECT_FALSE(read(tracker).active);
  const auto kept = read(tracker).clock_request;
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->size(), 36u);
  EXPECT_EQ((*kept)[14], '4');

  service.on("GET", ACTIVE, reply(200, active_json("c1")));
  update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) { t.toggle(cx); });
  settle(tracker);
  const auto sent = requests_to("POST", clock_in);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].body, R"({"request_id":")" + *kept + R"("})");
  EXPECT_EQ(sent[1].body, sent[0].body);
  EXPECT_EQ(read(tracker).clock_request, std::nullopt);
  EXPECT_TRUE(read(tracker).active);
  EXPECT_EQ(read(tracker).message, std::nullopt);
}

TEST_F(ClockTest, ClockOutNamesTheOpenSessionsCompanyWhicheverIsSelected) {
  serve_worker(true);
  auto tracker = signed_in_app();
  const auto clock_out = company_path("c1", "/sessions/w1/clock-out");
  service.on("POST", clock_out,
             reply(200, R"({"id":"w1","company_id":"c1","user_id":"u1","started_at":1,"ended_at":2})"));
  service.on("GET", ACTIVE, reply(200, "null"));
  update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) {
    t.company = "other";
    t.toggle(cx);
  });
  settle(tracker);
  const auto sent = requests_to("POST", clock_out);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, "null");
  EXPECT_FALSE(read(tracker).active);
}

TEST_F(ClockTest, ClockInWithoutCompanyOrSessionDoesNothing) {
  service.on("GET", COMPANIES, reply(200, "[]"));
  service.on("GET", ACTIVE, reply(200, "null"));
  auto tracker = signed_in_app();
  const auto before = service.requests().size();
  update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) { t.toggle(cx); });
  EXPECT_FALSE(read(tracker).busy);
  EXPECT_EQ(read(tracker).clock_request, std::nullopt);

  store->remove(std::string(BUNDLE_ID), service.url());
  auto signed_out = create();
  settle(signed_out);
  update(signed_out, [](TrackerApp& t, TrackerApp::Cx& cx) {
    t.company = "c1";
    t.toggle(cx);
  });
  EXPECT_FALSE(read(signed_out).busy);
  app.run_until_idle();
  EXPECT_EQ(service.requests().size(), before);
}

TEST_F(ClockTest, UnauthorisedClockInEndsTheSession) {
  serve_worker(false);
  auto tracker = signed_in_app();
  service.on("POST", company_path("c1", "/clock-in"), reply(401, api_error(401, "expired")));
  update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) { t.toggle(cx); });
  settle(tracker);
  EXPECT_TRUE(read(tracker).auth.is<Auth::SignedOut>());
  EXPECT_EQ(read(tracker).message, "Your session ended. Sign in again.");
}

}  // namespace
}  // namespace kelozarne::app::testing
