// The status-bar item without X11 (as in a Wayland session; here Qt's offscreen platform), where only a
// StatusNotifierWatcher on the session bus can show it: a watcher and host double on a private bus.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <algorithm>
#include <string>

#include "tray/tests/native_sni_host.hpp"
#include "tray/tray.hpp"
#include "ui/app.hpp"

namespace kelozarne::tray {
namespace {

using namespace std::chrono_literals;

// A session's autostarted applications race its panel: the item waits for a watcher that starts later,
// and while none shows it the item says so (closing the window then quits).
TEST(StatusNotifierWithoutX11, TheItemWaitsForAWatcherThatStartsLaterAndLeavesWithIt) {
  ui::App app;
  ASSERT_NE(QGuiApplication::platformName(), QLatin1String("xcb"));
  testing::StatusNotifierHost host(app);
  auto [tx, rx] = ui::channel<Command>();
  auto tray = Tray::create(std::move(tx));
  ASSERT_TRUE(tray) << tray.error().text();
  tray->update({"On the clock · Acme · 1h 05m", "1:05", CLOCK_OUT, true});
  EXPECT_FALSE(tray->shown());

  host.start_watcher();
  ASSERT_TRUE(host.wait_for_item()) << "the item never registered with the watcher";
  EXPECT_TRUE(app.run_until([&] { return tray->shown(); }, 10s));
  EXPECT_EQ(tray->icon().host(), native::Icon::Host::StatusNotifier);
  EXPECT_EQ(host.properties().value("XAyatanaLabel").toString(), "1:05")
      << "the item takes the last state along";

  host.stop_watcher();
  EXPECT_TRUE(app.run_until([&] { return !tray->shown(); }, 10s));
  EXPECT_EQ(tray->icon().host(), native::Icon::Host::None);
}

}  // namespace
}  // namespace kelozarne::tray
