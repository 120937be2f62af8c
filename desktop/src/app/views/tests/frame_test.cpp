// The window's frame: header, body and the sign-in form, drawn in a real window.
#include "app/actions.hpp"
#include "app/views/web.hpp"
#include "view_fixture.hpp"

namespace kelozarne::app::views_testing {
namespace {

using views_test::pixel_is;
using views_test::text_bounds;
namespace sim = ui::testing;
using zarne_core::Role;

TEST_F(ViewTest, ConnectingShowsTheWordmarkAndOnlyConnecting) {
  auto tracker = create();
  ui::Window& w = show(tracker);
  EXPECT_EQ(texts(w), (std::vector<std::string>{"Kelo", "Zarne", "Connecting…"}));
  EXPECT_TRUE(drawn_in(w, "Connecting…", MUTED));
  EXPECT_TRUE(drawn_in(w, "Kelo", ACCENT));
  EXPECT_TRUE(drawn_in(w, "Zarne", INK));
  EXPECT_FALSE(drawn_in(w, "Zarne", ACCENT));

  // A 56 px white header with a hairline at its foot, over the page-coloured body.
  ui::Bounds body = bounds(w, "body");
  EXPECT_EQ(body, (ui::Bounds{{0, 56}, {440, 620 - 56}}));
  ui::Image image = w.snapshot();
  EXPECT_TRUE(pixel_is(image, 300, 20, SURFACE));
  EXPECT_TRUE(pixel_is(image, 300, 55, LINE));
  EXPECT_TRUE(pixel_is(image, 300, 300, PAGE));
  // The wordmark sits 20 px in, centred in the header; "Connecting…" 20 px into the body.
  EXPECT_FLOAT_EQ(text_bounds(w, "Kelo").left(), 20);
  EXPECT_NEAR(text_bounds(w, "Kelo").center().y, 28, 1);
  EXPECT_EQ(text_bounds(w, "Connecting…").origin, (ui::Point{20, 76}));
}

TEST_F(ViewTest, SignInFormTakesTheFocusOnceAndSubmitsThroughItsButton) {
  service.on("POST", LOGIN, reply(401, api_error(401, "Invalid credentials")));
  auto tracker = create();
  settle(tracker);  // nothing stored: the sign-in form
  ui::Window& w = show(tracker);
  const auto& email = read(tracker).email.read(app);
  const auto& password = read(tracker).password.read(app);
  EXPECT_TRUE(email.focus_handle.is_focused(w));
  EXPECT_FALSE(read(tracker).focus_email);

  for (const char* text : {"Welcome back", "Sign in to track time on this computer.", "Email", "Password",
                           "Sign in", "Forgot password?", "Create an account"}) {
    EXPECT_TRUE(shows(w, text)) << text;
  }
  EXPECT_TRUE(drawn_in(w, "Sign in to track time on this computer.", MUTED));
  // The focus moves once: a later frame leaves it where the worker put it.
  sim::click(w, text_bounds(w, "Password").center());
  sim::click(w, {text_bounds(w, "Password").center().x, text_bounds(w, "Password").bottom() + 20});
  w.draw();
  EXPECT_TRUE(password.focus_handle.is_focused(w));
  w.draw();
  EXPECT_TRUE(password.focus_handle.is_focused(w));

  // A failed sign-in shows the message and puts the focus back into the e-mail field.
  sim::click(w, text_bounds(w, "Email").center());
  sim::click(w, {text_bounds(w, "Email").center().x, text_bounds(w, "Email").bottom() + 20});
  sim::type_text(w, "ana@example.com");
  sim::click(w, {text_bounds(w, "Password").center().x, text_bounds(w, "Password").bottom() + 20});
  sim::type_text(w, "secret");
  w.draw();
  sim::click(w, bounds(w, "sign-in").center());
  EXPECT_TRUE(read(tracker).busy);
  w.draw();
  EXPECT_TRUE(shows(w, "Signing in…"));
  settle(tracker);
  w.draw();
  EXPECT_EQ(requests_to("POST", LOGIN).size(), 1u);
  EXPECT_TRUE(shows(w, "That email and password don't match an account."));
  EXPECT_TRUE(email.focus_handle.is_focused(w));
  EXPECT_EQ(email.content, "ana@example.com");
  EXPECT_EQ(password.content, "");
}

TEST_F(ViewTest, SignInFormLayoutMessageBoxAndBusyButton) {
  auto tracker = create();
  settle(tracker);
  ui::Window& w = show(tracker);
  // No message: one 16 px gap between the heading and the e-mail field.
  EXPECT_FLOAT_EQ(
      text_bounds(w, "Email").top() - text_bounds(w, "Sign in to track time on this computer.").bottom(), 16);
  // The panel fills the 440 px window less the column's 20 px padding.
  ui::Bounds button = bounds(w, "sign-in");
  EXPECT_FLOAT_EQ(button.left(), 20 + 25);
  EXPECT_FLOAT_EQ(button.size.width, 400 - 50);

  set(tracker, [](TrackerApp& t) { t.message = "Enter your email and password."; });
  ui::Bounds box_text = text_bounds(w, "Enter your email and password.");
  ASSERT_GT(box_text.size.width, 0);
  ui::Image image = w.snapshot();
  // The box: 14 px in from the form's inner edge plus its 1 px border, 10 px down, red-tinted.
  EXPECT_FLOAT_EQ(box_text.left(), 45 + 15);
  EXPECT_TRUE(pixel_is(image, 45 + 4, box_text.center().y, opaque(0xFFF1ED)));
  EXPECT_TRUE(pixel_is(image, 45, box_text.center().y, opaque(0xE8C2B9)));
  EXPECT_TRUE(drawn_in(w, "Enter your email and password.", opaque(0x8B332A)));
  EXPECT_FLOAT_EQ(box_text.top() - text_bounds(w, "Sign in to track time on this computer.").bottom(),
                  16 + 11);

  // While busy the button reads "Signing in…" at 55 % opacity and a click starts nothing.
  set(tracker, [](TrackerApp& t) {
    t.message.reset();
    t.busy = true;
  });
  EXPECT_TRUE(shows(w, "Signing in…"));
  button = bounds(w, "sign-in");
  EXPECT_TRUE(pixel_is(w.snapshot(), button.left() + 10, button.center().y,
                       views_test::blend(ACCENT, SURFACE, 0.55f)));
  sim::click(w, button.center());
  set(tracker, [](TrackerApp&) {});
  EXPECT_FALSE(shows(w, "Enter your email and password."));
  EXPECT_TRUE(requests_to("POST", LOGIN).empty());
}

TEST_F(ViewTest, LinksOpenTheBuiltInAddressAndTheServerLineShowsOnlyAnotherServer) {
  auto tracker = create();
  settle(tracker);
  ui::Window& w = show(tracker);
  // The test's service is not the built-in address: its whole base URL is the form's last line.
  std::string line = "Server: " + service.url();
  EXPECT_EQ(texts(w).back(), line);
  EXPECT_TRUE(drawn_in(w, line, MUTED));
  sim::click(w, bounds(w, "forgot").center());
  sim::click(w, bounds(w, "create").center());
  EXPECT_EQ(opened_urls,
            (std::vector<std::string>{std::string(DEFAULT_SERVER), std::string(DEFAULT_SERVER)}));
  // The links row: "Forgot password?" at its left end, "Create an account" at its right end.
  EXPECT_FLOAT_EQ(bounds(w, "forgot").left(), 45);
  EXPECT_FLOAT_EQ(bounds(w, "create").right(), 440 - 45);

  const std::vector<std::pair<std::string, bool>> servers = {
      {std::string(DEFAULT_SERVER), false},
      {"HTTPS://APP.KELOZARNE.COM", true},
  };
  for (const auto& [server, shown] : servers) {
    set(tracker, [&](TrackerApp& t) { t.server = server; });
    EXPECT_EQ(shows(w, "Server: " + server), shown) << server;
    EXPECT_EQ(texts(w).back() == "Create an account", !shown) << server;
  }
}

TEST_F(ViewTest, SignedInHeaderShowsTheNameAndSignsOut) {
  serve_worker(false);
  service.on("POST", LOGOUT, reply(204, ""));
  auto tracker = signed_in_app();
  ui::Window& w = show(tracker);
  EXPECT_TRUE(drawn_in(w, "Ana", MUTED));
  ui::Bounds sign_out = bounds(w, "sign-out");
  EXPECT_FLOAT_EQ(sign_out.right(), 440 - 20);
  EXPECT_FLOAT_EQ(sign_out.left() - text_bounds(w, "Ana").right(), 14);
  EXPECT_TRUE(drawn_in(w, "Sign out", INK));
  EXPECT_FALSE(drawn_in(w, "Sign out", ACCENT));

  sim::mouse_move(w, sign_out.center());
  w.draw();
  EXPECT_EQ(w.cursor(), ui::Cursor::PointingHand);
  EXPECT_TRUE(drawn_in(w, "Sign out", ACCENT));

  // Present and working while busy too.
  set(tracker, [](TrackerApp& t) { t.busy = true; });
  sim::click(w, bounds(w, "sign-out").center());
  ASSERT_TRUE(app.run_until([&] { return read(tracker).auth.is<Auth::SignedOut>(); }, 10s));
  w.draw();
  EXPECT_FALSE(shows(w, "Sign out"));
  EXPECT_TRUE(shows(w, "Welcome back"));
}

TEST_F(ViewTest, ContentColumnIsCentredAtMostFourHundredEightyWideAndTheBodyScrolls) {
  serve_worker(false);
  auto tracker = signed_in_app();
  show(tracker);
  set(tracker, [](TrackerApp& t) {
    t.companies.clear();
    for (int i = 0; i < 30; ++i)
      t.companies.push_back({fmt::format("c{}", i), fmt::format("Company {}", i), zarne_core::Role::Worker});
  });
  // A wider window on the same controller: the column is 480 px wide and centred.
  ui::Window* w = &open_another(tracker, {1000, 500});
  ui::Bounds row = bounds(*w, ui::ElementId("company", 0));
  EXPECT_FLOAT_EQ(row.left(), (1000 - 480) / 2 + 20 + 1);
  EXPECT_FLOAT_EQ(row.right(), (1000 + 480) / 2 - 20 - 1);

  // The body scrolls under the fixed header.
  sim::scroll(*w, {500, 300}, 200);
  w->draw();
  ui::Bounds scrolled = bounds(*w, ui::ElementId("company", 0));
  EXPECT_FLOAT_EQ(scrolled.top(), row.top() - 200);
  EXPECT_EQ(bounds(*w, "body").top(), 56);
  EXPECT_TRUE(pixel_is(w->snapshot(), 900, 20, SURFACE));
}

// At the narrowest window a long display name and long company names wrap between their words; the
// wordmark, "Sign out" and the role labels stay as they are in a roomy window.
TEST_F(ViewTest, AtTheMinimumWidthLongNamesWrapBetweenWordsAndBreakNoLabel) {
  const std::string name = "Maximiliane Alexandra Konstanze";  // 31 characters
  serve_worker(false);
  store_session();
  std::string auth = auth_body();
  auth.replace(auth.find("\"Ana\""), 5, "\"" + name + "\"");
  service.on("POST", REFRESH, reply(200, auth));
  auto tracker = create();
  settle(tracker);
  ui::Window& roomy = show(tracker);
  set(tracker, [](TrackerApp& t) {
    t.companies = {{"c1", "Smith & Sons Construction and Renovation of Greater Manchester", Role::Manager},
                   {"c2", "Oberösterreichische Landesversicherungsgesellschaft", Role::Worker}};
    t.company = "c1";
  });
  ui::Window* narrow = &open_another(tracker, {360, 620});
  ASSERT_EQ(narrow->viewport_size().width, 360);

  for (const char* whole : {"Kelo", "Zarne", "Sign out", "Manager", "Worker"}) {
    SCOPED_TRACE(whole);
    // As wide, and as tall give or take the rounding of where it stands: one line.
    EXPECT_EQ(text_bounds(*narrow, whole).size.width, text_bounds(roomy, whole).size.width);
    EXPECT_NEAR(text_bounds(*narrow, whole).size.height, text_bounds(roomy, whole).size.height, 1);
  }
  EXPECT_EQ(text_bounds(*narrow, "Kelo").top(), text_bounds(*narrow, "Zarne").top());
  EXPECT_LE(text_bounds(*narrow, "Zarne").bottom(), 56);
  EXPECT_LE(bounds(*narrow, "sign-out").right(), 360 - 20);
  // Each line of the name holds whole words: it is at least as wide as its longest word.
  const auto width_of = [&](const std::string& text, float size, int weight) {
    return app.text_system()
        .shape_line(text, ui::px(size),
                    std::vector<ui::TextRun>{{text.size(), ui::Font{"IBM Plex Sans", weight, {}}, INK, {}}})
        .width();
  };
  EXPECT_GE(text_bounds(*narrow, name).size.width, std::floor(width_of("Maximiliane", 13, 400)));
  EXPECT_GE(text_bounds(*narrow, "Oberösterreichische Landesversicherungsgesellschaft").size.width,
            std::floor(width_of("Landesversicherungsgesellschaft", 15, 400)));
}

TEST_F(ViewTest, EnterAndTabActInsideTheForm) {
  input::bind_keys(app);
  app.bind_keys({ui::KeyBinding::create("enter", Submit{}, std::string(sign_in_context)),
                 ui::KeyBinding::create("tab", NextField{}, std::string(sign_in_context))});
  service.on("POST", LOGIN, reply(401, api_error(401, "Invalid credentials")));
  auto tracker = create();
  settle(tracker);
  ui::Window& w = show(tracker);
  sim::type_text(w, "ana@example.com");
  EXPECT_TRUE(sim::keystroke(w, "tab"));
  EXPECT_TRUE(read(tracker).password.read(app).focus_handle.is_focused(w));
  sim::type_text(w, "secret");

  // While busy "enter" starts nothing.
  set(tracker, [](TrackerApp& t) { t.busy = true; });
  sim::keystroke(w, "enter");
  app.run_until_idle();
  EXPECT_TRUE(requests_to("POST", LOGIN).empty());

  set(tracker, [](TrackerApp& t) { t.busy = false; });
  sim::keystroke(w, "enter");
  settle(tracker);
  EXPECT_EQ(requests_to("POST", LOGIN).size(), 1u);
}

}  // namespace
}  // namespace kelozarne::app::views_testing
