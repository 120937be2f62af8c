// Sign-in from the form's two fields, and tab between them.

#include "input/text_input.hpp"
#include "tests/fixture.hpp"

namespace kelozarne::app::testing {
namespace {

// A window to move the focus in; the fields' focus handles are the application's.
struct Blank {
  ui::AnyElement render(ui::Window&, ui::Context<Blank>&) { return ui::div(); }
};

class SignInTest : public AppTest {
 protected:
  ui::Entity<TrackerApp> signed_out_app() {
    auto tracker = create();
    settle(tracker);
    EXPECT_TRUE(read(tracker).auth.is<Auth::SignedOut>());
    return tracker;
  }

  void type(const ui::Entity<TrackerApp>& tracker, const std::string& email, const std::string& password) {
    auto set = [&](const ui::Entity<input::TextInput>& field, const std::string& text) {
      field.update(app, [&](input::TextInput& f, ui::Context<input::TextInput>&) { f.content = text; });
    };
    set(read(tracker).email, email);
    set(read(tracker).password, password);
  }

  std::string email_text(const ui::Entity<TrackerApp>& t) { return read(t).email.read(app).content; }
  std::string password_text(const ui::Entity<TrackerApp>& t) { return read(t).password.read(app).content; }

  void submit(const ui::Entity<TrackerApp>& tracker) {
    update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) { t.sign_in(cx); });
  }
};

TEST_F(SignInTest, FieldsStartEmptyWithOnlyThePasswordMasked) {
  auto tracker = create();
  const auto& email = read(tracker).email.read(app);
  const auto& password = read(tracker).password.read(app);
  EXPECT_FALSE(email.masked);
  EXPECT_FALSE(email.placeholder.empty());
  EXPECT_TRUE(password.masked);
  EXPECT_EQ(password.placeholder, "");
}

TEST_F(SignInTest, IncompleteFormAsksForBothWithoutARequest) {
  const std::pair<std::string, std::string> cases[] = {{"   ", "secret"}, {"ana@example.com", ""}, {"", ""}};
  auto tracker = signed_out_app();
  for (const auto& [email, password] : cases) {
    type(tracker, email, password);
    submit(tracker);
    const auto& t = read(tracker);
    EXPECT_EQ(t.message, "Enter your email and password.") << email;
    EXPECT_FALSE(t.busy);
    EXPECT_EQ(email_text(tracker), email);
    EXPECT_EQ(password_text(tracker), password);
  }
  app.run_until_idle();
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(SignInTest, SignsInWithTheTrimmedEmailAndThePasswordAsTyped) {
  serve_worker(false);
  service.on("POST", LOGIN, reply(200, auth_body()));
  auto tracker = signed_out_app();
  type(tracker, " \u00A0ana@example.com\t", "  pass word ");
  submit(tracker);
  EXPECT_TRUE(read(tracker).busy);
  submit(tracker);  // a second submit while the first runs does nothing
  settle(tracker);

  const auto logins = requests_to("POST", LOGIN);
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_NE(logins[0].body.find(R"("email":"ana@example.com","password":"  pass word ")"), std::string::npos);
  EXPECT_TRUE(read(tracker).auth.is<Auth::SignedIn>());
  EXPECT_EQ(read(tracker).company, "c1");
  EXPECT_EQ(email_text(tracker), " \u00A0ana@example.com\t");
  EXPECT_EQ(password_text(tracker), "");
  EXPECT_EQ(store->secret(std::string(BUNDLE_ID), service.url()), R"({"refresh_token":"refresh-1"})");
}

TEST_F(SignInTest, FailuresShowTheirLineAndEmptyThePassword) {
  struct Case {
    Reply answer;
    std::string message;
  };
  const Case cases[] = {
      {reply(401, api_error(401, "Invalid credentials")), "That email and password don't match an account."},
      {reply(403, api_error(403, "Account disabled")), "Account disabled"},
      {reply(429, api_error(429, "Slow down")), "Slow down"},
  };
  auto tracker = signed_out_app();
  for (const auto& c : cases) {
    service.on("POST", LOGIN, c.answer);
    type(tracker, "ana@example.com", "wrong");
    update(tracker, [](TrackerApp& t, TrackerApp::Cx&) { t.focus_email = false; });
    submit(tracker);
    settle(tracker);
    const auto& t = read(tracker);
    EXPECT_TRUE(t.auth.is<Auth::SignedOut>());
    EXPECT_EQ(t.message, c.message);
    EXPECT_TRUE(t.focus_email);
    EXPECT_EQ(email_text(tracker), "ana@example.com");
    EXPECT_EQ(password_text(tracker), "");
  }
}

TEST_F(SignInTest, TabAlternatesBetweenTheTwoFields) {
  auto tracker = signed_out_app();
  auto blank = app.new_entity<Blank>([](ui::Context<Blank>&) { return Blank{}; });
  auto window = app.open_window(ui::WindowOptions{}, blank);
  ASSERT_TRUE(window);
  const auto email_focus = read(tracker).email.read(app).focus_handle;
  const auto password_focus = read(tracker).password.read(app).focus_handle;
  auto tab = [&] {
    (void)window->update([&](ui::Window& w, ui::App&) {
      update(tracker, [&](TrackerApp& t, TrackerApp::Cx& cx) { t.next_field(w, cx); });
    });
  };
  auto focused = [&] { return *window->update([](ui::Window& w, ui::App&) { return w.focused_id(); }); };
  tab();
  EXPECT_EQ(focused(), email_focus.id());
  tab();
  EXPECT_EQ(focused(), password_focus.id());
  tab();
  EXPECT_EQ(focused(), email_focus.id());
}

}  // namespace
}  // namespace kelozarne::app::testing
