// The status-bar item on a real X server with a real XEmbed tray host (trayer).
#include "tray/tray.hpp"

#include <gtest/gtest.h>

#include <QPalette>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tray/tests/tray_host.hpp"
#include "ui/app.hpp"

namespace kelozarne::tray {
namespace {

using namespace std::chrono_literals;
using namespace testing;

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
  EXPECT_TRUE(placed_icon(*app_, *tray_)) << "the tray host never placed the icon";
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
  ASSERT_TRUE(placed_icon(*app_, *tray_)) << "the tray host never placed the icon";
  struct Case {
    std::string text;
    Command command;
  } cases[] = {
      {"Clock in", Command::Toggle}, {"Open KeloZarne", Command::Open}, {"Quit KeloZarne", Command::Quit}};
  for (const auto& c : cases) {
    ASSERT_TRUE(choose(*app_, *tray_, c.text)) << "the context menu did not open";
    EXPECT_EQ(next_command(10s), c.command) << c.text;
  }
}

TEST_F(TrayTest, LeftClickOnTheIconOpensTheMenu) {
  EXPECT_TRUE(open_menu(*app_, *tray_, "Open KeloZarne", 1)) << "a left click left the menu closed";
}

// The bundled icon is black, and no tray host on X11 tints it: on a dark panel it must turn light.
TEST(TrayOnPanels, IconReadsOnALightAndOnADarkPanel) {
  ui::App app;
  for (std::uint32_t panel : {0xFFFFFFu, 0x303030u}) {
    TrayHost host(panel);
    ASSERT_TRUE(host.wait_ready()) << "trayer did not take the tray selection";
    auto [tx, rx] = ui::channel<Command>();
    auto tray = Tray::create(std::move(tx));
    ASSERT_TRUE(tray) << tray.error().text();
    ASSERT_TRUE(placed_icon(app, *tray)) << "the tray host never placed the icon";
    // The panel is looked at once the host has placed the icon: wait for the shade to settle.
    const bool dark = panel != 0xFFFFFFu;
    double contrast = 1;
    app.run_until(
        [&] {
          auto icon = placed_icon(app, *tray);
          return (contrast = icon ? icon_contrast(*icon) : 1) >= 4.5 && tray->icon().light() == dark;
        },
        10s);
    EXPECT_GE(contrast, 4.5) << "panel " << std::hex << panel;
    EXPECT_EQ(tray->icon().light(), dark) << "panel " << std::hex << panel;
  }
}

// Panels change colour with the desktop's theme and nothing tells the icon: one item, kept from a
// light panel that it has long sat on to a dark one that takes its place.
TEST(TrayOnPanels, TheIconFollowsWhenItsPanelTurnsDark) {
  ui::App app;
  TrayHost host(0xFFFFFFu);
  ASSERT_TRUE(host.wait_ready()) << "trayer did not take the tray selection";
  auto [tx, rx] = ui::channel<Command>();
  auto tray = Tray::create(std::move(tx));
  ASSERT_TRUE(tray) << tray.error().text();
  double contrast = 1;
  bool light = true;
  const auto readable = [&] {
    auto icon = placed_icon(app, *tray);
    return (contrast = icon ? icon_contrast(*icon) : 1) >= 4.5 && tray->icon().light() == light;
  };
  light = false;
  ASSERT_TRUE(app.run_until(readable, 10s)) << "on the light panel";
  // Long enough on an unchanging panel for the looks at it to have spread out.
  app.run_until([] { return false; }, 10s);

  host.stop();
  host.start(0x303030u);
  ASSERT_TRUE(host.wait_ready()) << "trayer did not take the tray selection";
  light = true;
  EXPECT_TRUE(app.run_until(readable, 30s)) << "on the dark panel: contrast " << contrast;
}

// What lies over part of the panel (the icon's own menu, a notification) is not the panel: the icon
// keeps the variant that suits the panel itself, and has it when the cover goes.
TEST(TrayOnPanels, WhatCoversThePanelLeavesTheIconAsItIs) {
  enum class Cover { Menu, Window };
  ui::App app;
  for (Cover cover : {Cover::Menu, Cover::Window}) {
    const char* what = cover == Cover::Menu ? "the icon's menu" : "a window";
    TrayHost host(0x303030u);
    ASSERT_TRUE(host.wait_ready()) << "trayer did not take the tray selection";
    auto [tx, rx] = ui::channel<Command>();
    auto tray = Tray::create(std::move(tx));
    ASSERT_TRUE(tray) << tray.error().text();
    auto icon = placed_icon(app, *tray);
    ASSERT_TRUE(icon) << "the tray host never placed the icon";
    ASSERT_TRUE(app.run_until([&] { return tray->icon().light(); }, 10s))
        << "the dark panel kept a dark icon";
    const auto changed = [&] { return !tray->icon().light(); };

    // Either covers at least one of the icon's corners: the menu opens from the click in the icon's
    // middle, the window lies over the icon's lower half. Both are light, as menus and notifications
    // of a light theme are.
    QWidget window(nullptr, Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    if (cover == Cover::Menu) {
      ASSERT_TRUE(open_menu(app, *tray, "Open KeloZarne")) << "the context menu did not open";
    } else {
      QPalette white;
      white.setColor(QPalette::Window, Qt::white);
      window.setPalette(white);
      window.setAutoFillBackground(true);
      const auto [x, y, w, h] = *icon;
      window.setGeometry(x - w, y + h / 2, 3 * w, h);
      window.show();
    }
    EXPECT_FALSE(app.run_until(changed, 5s)) << "while " << what << " covered part of the icon";
    if (cover == Cover::Menu)
      ASSERT_TRUE(xdotool("key Escape"));
    else
      window.hide();
    EXPECT_FALSE(app.run_until(changed, 2s)) << "after " << what << " went";
  }
}

TEST(TrayWithoutHost, TheItemWaitsForAHostThatStartsLaterAndLeavesWithIt) {
  ui::App app;
  auto [tx, rx] = ui::channel<Command>();
  auto tray = Tray::create(std::move(tx));
  ASSERT_TRUE(tray) << tray.error().text();
  EXPECT_TRUE(app.run_until([&] { return !tray->shown(); }, 10s));

  TrayHost host;
  ASSERT_TRUE(host.wait_ready()) << "trayer did not take the tray selection";
  EXPECT_TRUE(app.run_until([&] { return tray->shown(); }, 10s));
  ASSERT_TRUE(choose(app, *tray, "Open KeloZarne")) << "the context menu did not open";
  std::optional<Command> got;
  app.run_until([&] { return (got = rx.recv().take()).has_value(); }, 10s);
  EXPECT_EQ(got, Command::Open);

  host.stop();
  EXPECT_TRUE(app.run_until([&] { return !tray->shown(); }, 10s));
}
}  // namespace
}  // namespace kelozarne::tray
