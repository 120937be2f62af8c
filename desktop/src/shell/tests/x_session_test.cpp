// The application on a real X server: keys typed with the worker's keyboard layout (dead keys compose in
// the sign-in form from the frame that shows it, command-key bindings follow the physical key on layouts
// whose letters are not Latin), and the window's class that taskbars know it by.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "input/text_input.hpp"
#include "shell/launch.hpp"
#include "shell/tests/desktop_entry.hpp"
#include "shell/tests/x_tools.hpp"
#include "tests/fixture.hpp"

namespace kelozarne::app::testing {
namespace {

const std::string e_acute = "\xC3\xA9";

using kelozarne::testing::run_tool;

class XSessionTest : public AppTest {
 protected:
  ~XSessionTest() override {
    open_gate();
    run_tool(app, {"setxkbmap", "-layout", "us"});  // the server's own layout, for the next test
  }

  void set_layout(const std::string& layout) { ASSERT_TRUE(run_tool(app, {"setxkbmap", "-layout", layout})); }
  ui::Entity<TrackerApp> launch() {
    shell::launch(app, service.url(), environment());
    return app.global<Tracker>().app;
  }
  // Gives the window the X input focus, as a window manager does when it maps a new window.
  void focus_window() {
    ASSERT_TRUE(run_tool(app, {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^KeloZarne$",
                               "windowfocus", "--sync"}));
  }
  void press(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"xdotool", "key"};
    args.insert(args.end(), keys.begin(), keys.end());
    ASSERT_TRUE(run_tool(app, args));
  }
  const input::TextInput& email(const ui::Entity<TrackerApp>& tracker) {
    return read(tracker).email.read(app);
  }
  // An X property of the window, as a window manager reads it.
  std::optional<std::string> window_property(const std::string& name) {
    return kelozarne::testing::tool_output(app, {"xprop", "-name", "KeloZarne", name});
  }

  // The stored session's renewal waits until the test opens the gate, so the window can take the
  // focus while it still reads "Connecting…".
  void gate_resume(Reply answer) {
    store_session();
    service.on("POST", REFRESH, [this, answer](const Recorded&) {
      gate_.wait();
      return answer;
    });
  }
  void open_gate() {
    if (!opened_) {
      opened_ = true;
      opener_.set_value();
    }
  }

  // dead_acute then e types one é into the focused e-mail field.
  void expect_dead_key_composes(const ui::Entity<TrackerApp>& tracker) {
    ASSERT_TRUE(read(tracker).auth.is<Auth::SignedOut>());
    press({"dead_acute", "e"});
    ASSERT_TRUE(app.run_until([&] { return !email(tracker).content.empty(); }, 10s));
    app.run_until_idle();
    EXPECT_EQ(email(tracker).content, e_acute);
  }

 private:
  std::promise<void> opener_;
  std::shared_future<void> gate_ = opener_.get_future().share();
  bool opened_ = false;
};

TEST_F(XSessionTest, DeadKeyComposesInTheEmailFieldTheFormFocusesAtLaunch) {
  set_layout("de");
  gate_resume(reply(401, api_error(401, "expired")));
  auto tracker = launch();
  focus_window();
  open_gate();
  settle(tracker);
  expect_dead_key_composes(tracker);
}

TEST_F(XSessionTest, DeadKeyComposesInTheEmailFieldTheFormFocusesAfterSignOut) {
  set_layout("de");
  gate_resume(reply(200, auth_body()));
  serve_worker(false);
  service.on("POST", LOGOUT, reply(204, ""));
  auto tracker = launch();
  focus_window();
  open_gate();
  settle(tracker);
  ASSERT_TRUE(read(tracker).auth.is<Auth::SignedIn>());
  update(tracker, [](TrackerApp& t, TrackerApp::Cx& cx) { t.sign_out(cx); });
  settle(tracker);
  expect_dead_key_composes(tracker);
}

// Taskbars match a window to its desktop entry by the window's class: the entry's name and the class
// the entry names.
TEST_F(XSessionTest, TheWindowsClassNamesTheInstalledDesktopEntry) {
  auto tracker = launch();
  settle(tracker);
  focus_window();
  const std::string name = kelozarne::testing::desktop_entry_name();
  EXPECT_EQ(window_property("WM_CLASS"), fmt::format("WM_CLASS(STRING) = \"{0}\", \"{0}\"\n", name));
  EXPECT_EQ(kelozarne::testing::desktop_entry_value("StartupWMClass"), name);
}

class LatinFallback : public XSessionTest, public ::testing::WithParamInterface<const char*> {};

// ф, ч, м and й lie on the keys of a, x, v and q.
TEST_P(LatinFallback, CommandKeysActOnThePhysicalLatinKey) {
  set_layout(GetParam());
  auto tracker = launch();
  settle(tracker);
  focus_window();
  read(tracker).email.update(app, [](input::TextInput& f, ui::Context<input::TextInput>& cx) {
    f.content = "hello";
    f.selected_range = {5, 5};
    cx.notify();
  });
  app.run_until_idle();

  press({"ctrl+Cyrillic_ef"});
  EXPECT_TRUE(app.run_until([&] { return email(tracker).selected_range == input::Range{0, 5}; }, 10s));
  press({"ctrl+Cyrillic_che"});
  EXPECT_TRUE(app.run_until([&] { return email(tracker).content.empty(); }, 10s));
  press({"ctrl+Cyrillic_em", "ctrl+Cyrillic_em"});
  EXPECT_TRUE(app.run_until([&] { return email(tracker).content == "hellohello"; }, 10s))
      << email(tracker).content;
  press({"ctrl+Cyrillic_shorti"});
  EXPECT_TRUE(app.run_until([&] { return app.quit_requested(); }, 10s));
}

INSTANTIATE_TEST_SUITE_P(Layouts, LatinFallback, ::testing::Values("ru", "ru,us"), [](const auto& info) {
  std::string name = info.param;
  return name == "ru" ? std::string("RussianAlone") : std::string("RussianThenUs");
});

}  // namespace
}  // namespace kelozarne::app::testing
