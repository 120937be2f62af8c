// Activity counted in a session that ends by HTTP 401 waits for the same worker's next session.

#include "input/text_input.hpp"
#include "tests/fixture.hpp"

namespace kelozarne::app::testing {
namespace {

constexpr std::int64_t BLOCK = 600'000;
const std::string ACTIVITY = company_path("c1", "/activity");
const std::string SCREENSHOTS = company_path("c1", "/activity/screenshots");

std::string auth_of(const std::string& user, std::int64_t access_expires_at, const std::string& refresh) {
  return fmt::format(
      R"({{"user":{{"id":"{}","email":"{}@example.com","name":"{}"}},"session_id":"s-{}","access_token":"access-{}","access_expires_at":{},"refresh_token":"{}","session_expires_at":{}}})",
      user, user, user, refresh, refresh, access_expires_at, refresh, NOW + 2 * 86'400'000);
}

class UnsentTest : public AppTest {
 protected:
  void SetUp() override {
    serve_worker(true, settings_json(true, true));
    service.on("POST", ACTIVITY, reply(204, ""));
    service.on("POST", SCREENSHOTS, reply(200, R"({"id":"shot-1","taken_at":0})"));
    service.on("POST", LOGOUT, reply(204, ""));
  }

  void sign_in_as(const ui::Entity<TrackerApp>& tracker, const std::string& user) {
    service.on("POST", LOGIN, reply(200, auth_of(user, NOW + 86'400'000, "fresh-" + user)));
    auto set = [&](const ui::Entity<input::TextInput>& field, const std::string& text) {
      field.update(app, [&](input::TextInput& f, ui::Context<input::TextInput>&) { f.content = text; });
    };
    set(read(tracker).email, user + "@example.com");
    set(read(tracker).password, "secret");
    update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) { t.sign_in(cx); });
    settle(tracker);
    ASSERT_TRUE(read(tracker).auth.is<Auth::SignedIn>());
  }

  void refresh(const ui::Entity<TrackerApp>& tracker) {
    update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) { t.refresh(cx); });
    settle(tracker);
  }
};

TEST_F(UnsentTest, AfterACutOffRenewalTheSameWorkerSignsInAgainAndTheBlockIsSentWithoutASecondScreenshot) {
  // The service rotates the refresh token but the answer is cut off: the app keeps the spent token,
  // and every later renewal is refused.
  const std::string rotated = auth_of("u1", NOW + 86'400'000, "refresh-2");
  store_session();
  service.on("POST", REFRESH,
             std::vector<Reply>{reply(200, auth_of("u1", NOW + BLOCK + 30'000, "refresh-1")),
                                reply(200, rotated.substr(0, rotated.size() / 2)),
                                reply(401, api_error(401, "Refresh token already used"))});
  auto tracker = create();
  settle(tracker);
  ASSERT_TRUE(read(tracker).tracker);

  // The last second of the first block: the access token has less than a minute left, so every request
  // renews it. Within the block's last second the screenshot falls due whatever its random plan.
  const std::int64_t last_second = NOW + BLOCK - 1'000;
  for (std::int64_t at : {last_second, last_second + 500, NOW + BLOCK - 1}) {
    now = at;
    tick(tracker);
    settle(tracker);
  }
  ASSERT_TRUE(read(tracker).tracker->shot);
  EXPECT_TRUE(read(tracker).tracker->shot->taken);
  EXPECT_EQ(read(tracker).tracker->blocks.at(NOW).tracked, 3);
  EXPECT_TRUE(requests_to("POST", ACTIVITY).empty()) << "no report got past the renewal";

  // The worker's next click ends the session.
  refresh(tracker);
  EXPECT_EQ(read(tracker).message, "Your session ended. Sign in again.");
  EXPECT_FALSE(read(tracker).tracker);

  sign_in_as(tracker, "u1");
  {
    const auto& t = read(tracker);
    ASSERT_TRUE(t.tracker);
    EXPECT_EQ(t.tracker->blocks.at(NOW).tracked, 3) << "the counted seconds are back";
    ASSERT_TRUE(t.tracker->shot);
    EXPECT_EQ(t.tracker->shot->block, NOW);
    EXPECT_TRUE(t.tracker->shot->taken) << "the block already had its screenshot";
    EXPECT_FALSE(t.unsent);
  }

  tick(tracker);
  settle(tracker);
  const auto reports = requests_to("POST", ACTIVITY);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].body, fmt::format(R"({{"block_at":{},"active_seconds":4,"tracked_seconds":4}})", NOW));
  EXPECT_EQ(reports[0].header("authorization"), "Bearer access-fresh-u1");
  EXPECT_TRUE(requests_to("POST", SCREENSHOTS).empty());
}

TEST_F(UnsentTest, AnotherWorkersSignInOrASignOutDropsTheUnsentActivity) {
  using Tracker = ui::Entity<TrackerApp>;
  struct Case {
    const char* what;
    std::function<void(const Tracker&)> then;
  };
  const std::vector<Case> cases{
      {"another worker signs in", [this](const Tracker& tracker) { sign_in_as(tracker, "u2"); }},
      {"the same worker signs in off the clock and signs out",
       [this](const Tracker& tracker) {
         service.on("GET", ACTIVE, reply(200, "null"));
         sign_in_as(tracker, "u1");
         EXPECT_TRUE(read(tracker).unsent) << "kept while the worker is signed in";
         update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) { t.sign_out(cx); });
         settle(tracker);
         service.on("GET", ACTIVE, reply(200, active_json("c1")));
         sign_in_as(tracker, "u1");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    store_session();
    service.on("POST", REFRESH, reply(200, auth_body()));
    auto tracker = create();
    settle(tracker);
    now = NOW + 1'000;
    tick(tracker);
    settle(tracker);
    ASSERT_TRUE(read(tracker).tracker);
    update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) {
      t.failed(zarne_client::Error(zarne_client::Error::Api{401, "unauthorized", "expired"}), cx);
    });
    ASSERT_TRUE(read(tracker).unsent);

    c.then(tracker);
    const auto& t = read(tracker);
    EXPECT_FALSE(t.unsent);
    ASSERT_TRUE(t.tracker);
    EXPECT_FALSE(t.tracker->blocks.contains(NOW)) << "the new tracker starts empty";
    now = NOW;
  }
}

}  // namespace
}  // namespace kelozarne::app::testing
