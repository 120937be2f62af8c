// The sign-in form with a real input method: an IBus daemon on the test's display, with a composing
// m17n engine (letters wait for a following accent, shown as a composition), reached through Qt's IBus
// input context.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "input/text_input.hpp"
#include "shell/launch.hpp"
#include "shell/tests/x_tools.hpp"
#include "tests/fixture.hpp"

extern char** environ;

namespace kelozarne::app::testing {
namespace {

using kelozarne::testing::run_tool;
using kelozarne::testing::tool_output;

std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

constexpr const char* ENGINE = "m17n:t:latn-post";

class InputMethodTest : public AppTest {
 protected:
  // One daemon for the suite; Qt picks its input context when the first application is made, so the
  // daemon's address is in the environment before that.
  static void SetUpTestSuite() {
    char* argv[] = {const_cast<char*>("ibus-daemon"),
                    const_cast<char*>("--panel=disable"),
                    const_cast<char*>("--emoji-extension=disable"),
                    const_cast<char*>("--config=/usr/libexec/ibus-memconf"),
                    const_cast<char*>("--replace"),
                    nullptr};
    if (posix_spawnp(&daemon_, "ibus-daemon", nullptr, nullptr, argv, environ) != 0)
      daemon_ = 0;
    // No application yet: the tools are run without an event loop.
    for (int i = 0; i < 200 && daemon_ > 0; ++i) {
      std::string address = output_of("ibus address"), engines = output_of("ibus list-engine");
      if (address.starts_with("unix:") && engines.find(ENGINE) != std::string::npos) {
        address.erase(address.find_last_not_of('\n') + 1);
        setenv("IBUS_ADDRESS", address.c_str(), 1);
        setenv("QT_IM_MODULE", "ibus", 1);
        ready_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  static void TearDownTestSuite() {
    if (daemon_ > 0) {
      kill(daemon_, SIGTERM);
      waitpid(daemon_, nullptr, 0);
    }
  }

  void SetUp() override {
    ASSERT_TRUE(ready_) << "the IBus daemon did not start with the " << ENGINE << " engine";
  }

  // The sign-in form in a window that has the X input focus, with the composing engine on.
  ui::Entity<TrackerApp> sign_in_form() {
    shell::launch(app, service.url(), environment());
    auto tracker = app.global<Tracker>().app;
    settle(tracker);
    EXPECT_TRUE(run_tool(app, {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^KeloZarne$",
                               "windowfocus", "--sync"}));
    // Setting the engine reports failure even when it takes effect: what counts is the engine in use.
    run_tool(app, {"ibus", "engine", ENGINE});
    EXPECT_EQ(tool_output(app, {"ibus", "engine"}), std::string(ENGINE) + "\n");
    return tracker;
  }
  const input::TextInput& field(const ui::Entity<input::TextInput>& f) { return f.read(app); }
  bool focused(const ui::Entity<input::TextInput>& f) {
    bool is = false;
    for (auto& w : app.windows())
      (void)w.update(
          [&](ui::Window& window, ui::App&) { is = is || f.read(app).focus_handle.is_focused(window); });
    return is;
  }

 private:
  static inline pid_t daemon_ = 0;
  static inline bool ready_ = false;
};

TEST_F(InputMethodTest, MovingTheFocusCommitsTheCompositionToTheFieldItWasComposedIn) {
  auto tracker = sign_in_form();
  const auto& email = read(tracker).email;
  const auto& password = read(tracker).password;
  ASSERT_TRUE(run_tool(app, {"xdotool", "type", "a"}));
  ASSERT_TRUE(app.run_until([&] { return field(email).marked_range.has_value(); }, 10s))
      << "the engine shows no composition";
  EXPECT_EQ(field(email).content, "a");

  // A click, not Tab: the engine would take a key as the end of its composition itself.
  const ui::Bounds target = *field(password).last_bounds;
  ASSERT_TRUE(run_tool(app, {"xdotool", "search", "--onlyvisible", "--name", "^KeloZarne$", "mousemove",
                             "--window", "%1", std::to_string(static_cast<int>(target.center().x)),
                             std::to_string(static_cast<int>(target.center().y)), "click", "1"}));
  ASSERT_TRUE(app.run_until([&] { return focused(password); }, 10s));
  app.run_until_idle();
  EXPECT_EQ(field(email).content, "a");
  EXPECT_FALSE(field(email).marked_range);
}

}  // namespace
}  // namespace kelozarne::app::testing
