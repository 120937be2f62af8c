// The status-bar item on a real X server with a real XEmbed tray host (trayer).
#include "tray/tray.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ui/app.hpp"

extern char** environ;

namespace kelozarne::tray {
namespace {

using namespace std::chrono_literals;

// Whether some program holds the tray selection of the default screen, i.e. a tray host runs.
bool tray_host_running() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  bool owned = false;
  if (!xcb_connection_has_error(c)) {
    auto atom_cookie = xcb_intern_atom(c, 0, 19, "_NET_SYSTEM_TRAY_S0");
    if (auto* atom = xcb_intern_atom_reply(c, atom_cookie, nullptr)) {
      if (auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr)) {
        owned = owner->owner != XCB_NONE;
        free(owner);
      }
      free(atom);
    }
  }
  xcb_disconnect(c);
  return owned;
}

class TrayHost {
 public:
  TrayHost() {
    std::vector<std::string> args = {"trayer", "--edge",        "top",     "--align",
                                     "right",  "--widthtype",   "request", "--height",
                                     "32",     "--SetDockType", "false",   "--SetPartialStrut",
                                     "false",  "--transparent", "false"};
    std::vector<char*> argv;
    for (auto& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "trayer", nullptr, nullptr, argv.data(), environ) != 0)
      pid_ = 0;
  }
  ~TrayHost() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool wait_ready() const {
    for (int i = 0; i < 100 && pid_ > 0; ++i) {
      if (tray_host_running())
        return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

 private:
  pid_t pid_ = 0;
};

void xdotool(const std::string& args) {
  ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
}

std::string center(const std::array<int, 4>& r) {
  return std::to_string(r[0] + r[2] / 2) + " " + std::to_string(r[1] + r[3] / 2);
}

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.wait_ready()) << "trayer did not take the tray selection";
    app_.emplace();
    auto [tx, rx] = ui::channel<Command>();
    rx_.emplace(std::move(rx));
    auto created = Tray::create(std::move(tx));
    ASSERT_TRUE(created) << created.error().text();
    tray_.emplace(std::move(*created));
  }

  // Where the icon stands once the tray host has embedded it: the host sits at the right end of the
  // top edge, while an icon not yet embedded reports the origin.
  std::optional<std::array<int, 4>> placed_icon() {
    std::optional<std::array<int, 4>> rect;
    app_->run_until([&] { return (rect = tray_->icon().shown_rect()) && (*rect)[0] > 0; }, 10s);
    return rect && (*rect)[0] > 0 ? rect : std::nullopt;
  }

  std::optional<Command> sent() { return rx_->recv().take(); }

  // The next command sent, if one arrives within the time.
  std::optional<Command> next_command(std::chrono::milliseconds within = 3s) {
    std::optional<Command> got;
    app_->run_until([&] { return (got = sent()).has_value(); }, within);
    return got;
  }

  TrayHost host_;
  std::optional<ui::App> app_;
  std::optional<ui::Receiver<Command>> rx_;
  std::optional<Tray> tray_;
};

TEST_F(TrayTest, CreatedItemShowsTheStartingMenuInTheTray) {
  const auto& menu = tray_->icon().menu();
  EXPECT_EQ(menu.texts(),
            (std::vector<std::string>{"Starting…", "", "Clock in", "Open KeloZarne", "", "Quit KeloZarne"}));
  EXPECT_FALSE(tray_->status_item().enabled());
  EXPECT_FALSE(tray_->toggle_item().enabled());
  EXPECT_EQ(tray_->icon().tooltip(), "KeloZarne");
  EXPECT_EQ(tray_->icon().title(), std::nullopt);
  EXPECT_EQ(tray_->last(), State{});
  EXPECT_TRUE(placed_icon()) << "the tray host never placed the icon";
}

TEST_F(TrayTest, UpdateShowsEachStateInMenuTooltipAndTitle) {
  struct Case {
    State state;
    std::string toggle_text;
    bool toggle_enabled;
  } cases[] = {
      // The first push has no title and no clock label, yet it is shown.
      {{"Connecting…", std::nullopt, std::nullopt, false}, "Clock in", false},
      {{"Not clocked in", std::nullopt, CLOCK_IN, false}, "Clock in", true},
      {{"On the clock · Acme · 1h 05m", "1:05", CLOCK_OUT, true}, "Clock out", true},
      // A clock-out in flight: the label falls back to a disabled "Clock in" and the title goes.
      {{"On the clock · Acme · 1h 05m", std::nullopt, std::nullopt, true}, "Clock in", false},
      {{"Signed out", std::nullopt, std::nullopt, false}, "Clock in", false},
  };
  for (const auto& c : cases) {
    tray_->update(c.state);
    EXPECT_EQ(tray_->status_item().text(), c.state.status);
    EXPECT_FALSE(tray_->status_item().enabled()) << c.state.status;
    EXPECT_EQ(tray_->toggle_item().text(), c.toggle_text) << c.state.status;
    EXPECT_EQ(tray_->toggle_item().enabled(), c.toggle_enabled) << c.state.status;
    EXPECT_EQ(tray_->icon().tooltip(), "KeloZarne · " + c.state.status);
    EXPECT_EQ(tray_->icon().title(), c.state.title) << c.state.status;
    EXPECT_EQ(tray_->last(), c.state);
  }
}

TEST_F(TrayTest, AnEqualStateLeavesTheTrayUntouchedAndOnClockAloneCounts) {
  State state{"Not clocked in", std::nullopt, CLOCK_IN, false};
  tray_->update(state);
  // Change the item behind the Tray's back: only a push that differs may overwrite it.
  native::MenuItem status = tray_->status_item();
  status.set_text("changed elsewhere");
  tray_->update(state);
  EXPECT_EQ(status.text(), "changed elsewhere");

  state.on_clock = true;
  tray_->update(state);
  EXPECT_EQ(status.text(), "Not clocked in");
  EXPECT_TRUE(tray_->last().on_clock);
}

TEST_F(TrayTest, MenuEventsOfOtherItemsSendNothing) {
  struct Case {
    std::string id;
    std::optional<Command> sent;
  } cases[] = {
      {tray_->toggle_item().id(), Command::Toggle},
      {tray_->status_item().id(), std::nullopt},
      {"no such item", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    native::deliver_menu_event(c.id);
    EXPECT_EQ(sent(), c.sent) << "item " << c.id;
  }
}

TEST_F(TrayTest, ChoosingItemsWithTheMouseSendsCommandsInOrder) {
  tray_->update({"Not clocked in", std::nullopt, CLOCK_IN, false});
  auto icon = placed_icon();
  ASSERT_TRUE(icon) << "the tray host never placed the icon";
  struct Case {
    std::string text;
    Command command;
  } cases[] = {
      {"Clock in", Command::Toggle}, {"Open KeloZarne", Command::Open}, {"Quit KeloZarne", Command::Quit}};
  const auto& menu = tray_->icon().menu();
  for (const auto& c : cases) {
    auto texts = menu.texts();
    auto row = static_cast<std::size_t>(std::find(texts.begin(), texts.end(), c.text) - texts.begin());
    std::optional<std::array<int, 4>> rect;
    // On a busy machine the host may still be settling the icon's place: click again where it is now.
    for (int attempt = 0; attempt < 5 && !rect; ++attempt) {
      xdotool("mousemove --sync " + center(tray_->icon().shown_rect().value_or(*icon)) + " click 3");
      app_->run_until([&] { return (rect = menu.shown_rect(row)).has_value(); }, 2s);
    }
    ASSERT_TRUE(rect) << "the context menu did not open";
    xdotool("mousemove --sync " + center(*rect) + " click 1");
    EXPECT_EQ(next_command(10s), c.command) << c.text;
  }
}

TEST(TrayWithoutHost, CreationFailsWithTheFacilityErrorAndNoContext) {
  ui::App app;
  auto [tx, rx] = ui::channel<Command>();
  auto created = Tray::create(std::move(tx));
  ASSERT_FALSE(created);
  EXPECT_TRUE(created.error().contexts().empty());
  EXPECT_EQ(created.error().text(), "the desktop has no system tray");
}

}  // namespace
}  // namespace kelozarne::tray
