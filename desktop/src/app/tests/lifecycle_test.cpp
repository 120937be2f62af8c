// Creation, resume, failure handling and sign-out of the controller.

#include "tests/fixture.hpp"

namespace kelozarne::app::testing {
namespace {

TEST_F(AppTest, FreshControllerIsConnectingAndBusy) {
  auto tracker = create();
  const auto& t = read(tracker);
  EXPECT_TRUE(t.auth.is<Auth::Connecting>());
  EXPECT_TRUE(t.busy);
  EXPECT_TRUE(t.idle_available);
  EXPECT_FALSE(t.focus_email || t.idle_probed || t.reporting);
  EXPECT_TRUE(t.companies.empty());
  EXPECT_EQ(t.message, std::nullopt);
  EXPECT_EQ(t.report_rounds, 0u);
  EXPECT_EQ(t.today, Today{});
  EXPECT_EQ(t.server, service.url());
  EXPECT_FALSE(t.session());
  // Nothing reaches the service before the entity has been stored and the loop runs.
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(AppTest, ResumeWithStoredSessionSignsInAndRefreshes) {
  serve_worker(false);
  auto tracker = signed_in_app();
  const auto& t = read(tracker);
  EXPECT_EQ(t.message, std::nullopt);
  ASSERT_EQ(t.companies.size(), 1u);
  EXPECT_EQ(t.company, "c1");
  EXPECT_EQ(t.session()->user().id, "u1");
  EXPECT_EQ(paths(), (std::vector<std::string>{"POST /api/auth/mobile/refresh", "GET /api/companies",
                                               "GET /api/me/active-session", "GET /api/companies/c1/tracking",
                                               "GET /api/companies/c1/day"}));
}

TEST_F(AppTest, ResumeOutcomesWithoutSessionShowTheSignInForm) {
  struct Case {
    bool stored;
    Reply refresh;
    std::optional<std::string> message;
    bool item_kept;
  };
  const Case cases[] = {
      {false, reply(200, auth_body()), std::nullopt, false},
      {true, reply(401, api_error(401, "expired")), std::nullopt, false},
      {true, reply(500, api_error(500, "Service down")), "Service down", true},
  };
  for (const auto& c : cases) {
    service.on("POST", REFRESH, c.refresh);
    if (c.stored) {
      store_session();
    }
    auto tracker = create();
    settle(tracker);
    const auto& t = read(tracker);
    EXPECT_TRUE(t.auth.is<Auth::SignedOut>());
    EXPECT_EQ(t.message, c.message);
    EXPECT_TRUE(t.focus_email);
    EXPECT_EQ(store->secret(std::string(BUNDLE_ID), service.url()).has_value(), c.item_kept);
    store->remove(std::string(BUNDLE_ID), service.url());
  }
}

TEST_F(AppTest, ResumeWithoutNetworkShowsTheConnectionText) {
  store->put(std::string(BUNDLE_ID), "http://127.0.0.1:1", R"({"refresh_token":"refresh-0"})");
  auto tracker = app.new_entity<TrackerApp>(
      [&](TrackerApp::Cx& cx) { return TrackerApp::create("http://127.0.0.1:1", cx, environment()); });
  settle(tracker);
  EXPECT_EQ(read(tracker).message, "Can't reach KeloZarne. Check your connection and try again.");
}

TEST_F(AppTest, SessionEndsOnlyOnUnauthorised) {
  serve_worker(true, settings_json(true));
  auto tracker = signed_in_app();
  ASSERT_TRUE(read(tracker).tracker);

  // 403: the service's own words, nothing else changes.
  update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) {
    t.failed(zarne_client::Error(zarne_client::Error::Api{403, "forbidden", "Not allowed here"}), cx);
  });
  {
    const auto& t = read(tracker);
    EXPECT_EQ(t.message, "Not allowed here");
    EXPECT_TRUE(t.session());
    EXPECT_EQ(t.companies.size(), 1u);
    EXPECT_TRUE(t.active && t.tracker);
  }

  // 401: the session ends; the tracker goes without sending what it holds.
  service.on("POST", company_path("c1", "/activity"), reply(500, api_error(500, "later")));
  now += 5'000;
  tick(tracker);
  settle(tracker);
  ASSERT_FALSE(read(tracker).tracker->blocks.empty());
  const auto before = service.requests().size();
  update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) {
    t.failed(zarne_client::Error(zarne_client::Error::Api{401, "unauthorized", "expired"}), cx);
  });
  app.run_for(100ms);
  const auto& t = read(tracker);
  EXPECT_TRUE(t.auth.is<Auth::SignedOut>());
  EXPECT_EQ(t.message, "Your session ended. Sign in again.");
  EXPECT_TRUE(t.companies.empty());
  EXPECT_FALSE(t.active || t.tracker);
  EXPECT_EQ(t.company, "c1");
  EXPECT_FALSE(t.busy);
  EXPECT_EQ(service.requests().size(), before);
  EXPECT_TRUE(store->secret(std::string(BUNDLE_ID), service.url()));
}

TEST_F(AppTest, ShowSignInWithoutTextClearsTheMessage) {
  auto tracker = create();
  update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) { t.show_sign_in("earlier", cx); });
  update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) { t.show_sign_in(std::nullopt, cx); });
  EXPECT_EQ(read(tracker).message, std::nullopt);
  EXPECT_FALSE(read(tracker).busy);
}

TEST_F(AppTest, SignOutForgetsTheStoredSessionBeforeTheFormAndLogsOutAfterTheFinalFlush) {
  serve_worker(true, settings_json(true));
  const auto activity = company_path("c1", "/activity");
  constexpr std::int64_t BLOCK = activity::block_ms;
  const auto stored = [this] { return store->secret(std::string(BUNDLE_ID), service.url()).has_value(); };
  // A slow service that, like the real one, revokes the access token at the logout; the oldest block
  // fails once. A quit while the reports are on their way must not leave the session to be resumed.
  std::atomic<bool> revoked{false};
  std::atomic<int> reports_while_stored{0};
  service.on("POST", activity, [&](const Recorded& r) {
    if (stored()) {
      ++reports_while_stored;
    }
    if (revoked) {
      return reply(401, api_error(401, "revoked"));
    }
    const bool oldest = r.body.find(fmt::format("\"block_at\":{}", NOW - 2 * BLOCK)) != std::string::npos;
    return oldest ? reply(500, api_error(500, "later"), 100ms) : reply(204, "", 100ms);
  });
  service.on("POST", LOGOUT, [&](const Recorded&) {
    revoked = true;
    return reply(204, "");
  });
  auto tracker = signed_in_app();
  update(tracker, [](TrackerApp& t, TrackerApp::Cx&) {
    t.idle = std::pair<std::int64_t, std::int64_t>{1, 2};
    t.tracker->blocks = {{NOW - 2 * BLOCK, {1, 1}}, {NOW - BLOCK, {2, 2}}, {NOW, {3, 3}}};
  });
  const auto before = service.requests().size();

  update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) { t.sign_out(cx); });
  ASSERT_TRUE(app.run_until([&] { return read(tracker).auth.is<Auth::SignedOut>(); }, 10s));
  EXPECT_FALSE(stored()) << "the form is back while the stored session is still there";
  {
    const auto& t = read(tracker);
    EXPECT_FALSE(t.busy);
    EXPECT_EQ(t.message, std::nullopt);
    EXPECT_TRUE(t.companies.empty());
    EXPECT_FALSE(t.active || t.tracker || t.idle || t.company);
  }
  ASSERT_TRUE(service.wait_for_requests(before + 4, 10s));
  const auto all = paths();
  // Every held block once, the failed one included, each before the logout; the work session stays open.
  EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
            (std::vector<std::string>{"POST " + activity, "POST " + activity, "POST " + activity,
                                      std::string("POST ") + LOGOUT}));
  EXPECT_EQ(reports_while_stored, 0);
  EXPECT_FALSE(stored());
  EXPECT_EQ(read(tracker).message, std::nullopt);
}

TEST_F(AppTest, FailedSignOutStillSignsOutLocallyWithItsTextAndLogsOut) {
  serve_worker(false);
  auto tracker = signed_in_app();
  store->fail(backend::MemoryStore::Operation::Remove, "keyring locked");
  update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) { t.sign_out(cx); });
  settle(tracker);
  EXPECT_TRUE(read(tracker).auth.is<Auth::SignedOut>());
  EXPECT_TRUE(read(tracker).companies.empty());
  EXPECT_EQ(read(tracker).message, "Couldn't use this computer's password storage. keyring locked");
  ASSERT_TRUE(app.run_until([&] { return !requests_to("POST", LOGOUT).empty(); }, 10s));
}

TEST_F(AppTest, RefreshResultArrivingAfterSignOutIsDropped) {
  serve_worker(false);
  auto tracker = signed_in_app();
  service.on("GET", COMPANIES, reply(200, "[" + company_json("c2", "worker") + "]", 300ms));
  service.on("POST", LOGOUT, reply(204, ""));
  update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) { t.refresh(cx); });
  update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) { t.sign_out(cx); });
  settle(tracker);
  app.run_for(600ms);
  const auto& t = read(tracker);
  EXPECT_TRUE(t.auth.is<Auth::SignedOut>());
  EXPECT_TRUE(t.companies.empty());
  EXPECT_EQ(t.company, std::nullopt);
  EXPECT_FALSE(t.busy);
}

}  // namespace
}  // namespace kelozarne::app::testing
