// The status-bar item where a StatusNotifierWatcher runs, seen through a watcher and host double on a
// private session bus, as a panel sees it.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QtEndian>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tray/tests/native_sni_host.hpp"
#include "tray/tests/tray_host.hpp"
#include "tray/tray.hpp"
#include "ui/app.hpp"

namespace kelozarne::tray {
namespace {

using namespace std::chrono_literals;
using testing::HostMenuEntry;

const State NOT_CLOCKED_IN{"Not clocked in", std::nullopt, CLOCK_IN, false};
const State CLOCKING_IN{"Not clocked in", std::nullopt, std::nullopt, false};
const State ON_CLOCK_0{"On the clock · Smith & Sons_Co · 0h 00m", "0:00", CLOCK_OUT, true};
const State ON_CLOCK_1{"On the clock · Smith & Sons_Co · 0h 01m", "0:01", CLOCK_OUT, true};
const State CLOCKING_OUT{"On the clock · Smith & Sons_Co · 0h 01m", std::nullopt, std::nullopt, true};

std::vector<HostMenuEntry> menu_of(const std::string& status, const std::string& toggle,
                                   bool toggle_enabled) {
  // dbusmenu labels take "_" as the mnemonic mark, so a plain "_" is doubled; "&" is plain.
  std::string label = status;
  for (std::size_t at = 0; (at = label.find('_', at)) != std::string::npos; at += 2)
    label.insert(at, "_");
  return {{1, "standard", label, false},
          {2, "separator", "", true},
          {3, "standard", toggle, toggle_enabled},
          {4, "standard", "Open KeloZarne", true},
          {5, "separator", "", true},
          {6, "standard", "Quit KeloZarne", true}};
}

// An a(iiay) list of icons: width, height, ARGB32 bytes.
std::vector<std::tuple<int, int, QByteArray>> read_pixmaps(const QDBusArgument& arg) {
  std::vector<std::tuple<int, int, QByteArray>> icons;
  arg.beginArray();
  while (!arg.atEnd()) {
    int w = 0, h = 0;
    QByteArray bytes;
    arg.beginStructure();
    arg >> w >> h >> bytes;
    arg.endStructure();
    icons.emplace_back(w, h, bytes);
  }
  arg.endArray();
  return icons;
}

class StatusNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.emplace(app_);
    host_->start_watcher();
    auto [tx, rx] = ui::channel<Command>();
    rx_.emplace(std::move(rx));
    auto created = Tray::create(std::move(tx));
    ASSERT_TRUE(created) << created.error().text();
    tray_.emplace(std::move(*created));
    ASSERT_TRUE(host_->wait_for_item()) << "the item never registered with the watcher";
    ASSERT_TRUE(app_.run_until([&] { return tray_->shown(); }, 10s));
  }

  std::optional<Command> next_command() {
    std::optional<Command> got;
    app_.run_until([&] { return (got = rx_->recv().take()).has_value(); }, 5s);
    return got;
  }

  ui::App app_;
  std::optional<testing::StatusNotifierHost> host_;
  std::optional<ui::Receiver<Command>> rx_;
  std::optional<Tray> tray_;
};

TEST_F(StatusNotifierTest, TheItemDescribesItselfWithTheDarkOrLightIconAndItsMenu) {
  EXPECT_EQ(tray_->icon().host(), native::Icon::Host::StatusNotifier);
  QVariantMap p = host_->properties();
  EXPECT_EQ(p.value("Id").toString(), "com.kelozarne.desktop");
  EXPECT_EQ(p.value("Category").toString(), "ApplicationStatus");
  EXPECT_EQ(p.value("Status").toString(), "Active");
  EXPECT_EQ(p.value("Title").toString(), "KeloZarne");
  EXPECT_EQ(p.value("ItemIsMenu").toBool(), false);
  EXPECT_EQ(p.value("XAyatanaLabel").toString(), "");
  EXPECT_EQ(p.value("XAyatanaLabelGuide").toString(), "00:00");
  EXPECT_EQ(p.value("Menu").value<QDBusObjectPath>().path(), "/MenuBar");

  QString tooltip_title;
  {
    const QDBusArgument arg = p.value("ToolTip").value<QDBusArgument>();
    QString icon_name, description;
    arg.beginStructure();
    arg >> icon_name;
    (void)read_pixmaps(arg);
    arg >> tooltip_title >> description;
    arg.endStructure();
  }
  EXPECT_EQ(tooltip_title, "KeloZarne");

  // The bundled icon as ARGB32 in network byte order; the desktop's colour scheme here is light, so
  // the shape is drawn dark.
  auto icons = read_pixmaps(p.value("IconPixmap").value<QDBusArgument>());
  ASSERT_EQ(icons.size(), 1u);
  auto& [w, h, bytes] = icons[0];
  EXPECT_EQ(w, 44);
  EXPECT_EQ(h, 44);
  ASSERT_EQ(bytes.size(), 44 * 44 * 4);
  int opaque = 0;
  for (int i = 0; i < bytes.size(); i += 4) {
    auto alpha = static_cast<unsigned char>(bytes[i]);
    if (alpha == 255) {
      ++opaque;
      EXPECT_EQ(bytes[i + 1] | bytes[i + 2] | bytes[i + 3], 0) << "pixel " << i / 4 << " is not black";
    }
  }
  EXPECT_GT(opaque, 100);

  EXPECT_EQ(host_->menu(), menu_of("Starting…", "Clock in", false));
}

TEST_F(StatusNotifierTest, TheLabelFollowsTheTitleWithOneSignalPerChangeAndTheMenuEachState) {
  struct Step {
    State state;
    std::string label;
    std::string toggle;
    bool toggle_enabled;
  } steps[] = {
      {NOT_CLOCKED_IN, "", "Clock in", true},  {CLOCKING_IN, "", "Clock in", false},
      {ON_CLOCK_0, "0:00", "Clock out", true}, {ON_CLOCK_0, "0:00", "Clock out", true},  // equal: nothing new
      {ON_CLOCK_1, "0:01", "Clock out", true}, {CLOCKING_OUT, "", "Clock in", false},
  };
  for (const auto& step : steps) {
    tray_->update(step.state);
    QVariantMap p = host_->properties();  // a round trip: every signal sent before it has arrived
    EXPECT_EQ(p.value("XAyatanaLabel").toString().toStdString(), step.label) << step.state.status;
    EXPECT_EQ(p.value("XAyatanaLabelGuide").toString(), "00:00");
    EXPECT_EQ(host_->menu(), menu_of(step.state.status, step.toggle, step.toggle_enabled))
        << step.state.status;
  }
  std::vector<QStringList> labels = host_->signals_named("XAyatanaNewLabel");
  EXPECT_EQ(labels, (std::vector<QStringList>{{"0:00", "00:00"}, {"0:01", "00:00"}, {"", "00:00"}}));
  // The tooltip names the status, which changed three times: to "Not clocked in" and to each minute on
  // the clock (a clock-in or clock-out in flight keeps the status).
  EXPECT_EQ(host_->signals_named("NewToolTip").size(), 3u);
  EXPECT_TRUE(host_->signals_named("NewIcon").empty());
}

TEST_F(StatusNotifierTest, MenuEventsAndALeftClickSendTheirCommands) {
  tray_->update(NOT_CLOCKED_IN);
  struct Case {
    int entry;
    std::optional<Command> sent;
  } cases[] = {
      {3, Command::Toggle}, {4, Command::Open}, {6, Command::Quit}, {1, std::nullopt}, {2, std::nullopt}};
  for (const auto& c : cases) {
    ASSERT_TRUE(host_->menu_event(c.entry, "clicked"));
    EXPECT_EQ(c.sent ? next_command() : rx_->recv().take(), c.sent) << "entry " << c.entry;
  }
  // A disabled entry does nothing, as it would in a drawn menu.
  tray_->update(CLOCKING_IN);
  ASSERT_TRUE(host_->menu_event(3, "clicked"));
  ASSERT_TRUE(host_->menu_event(4, "hovered"));
  EXPECT_EQ(rx_->recv().take(), std::nullopt);

  ASSERT_TRUE(host_->activate());
  EXPECT_EQ(next_command(), Command::Open);
}

// The panel comes and goes after the application: the item moves to it and back to the XEmbed tray.
TEST(StatusNotifierLater, TheItemMovesToAWatcherThatStartsLaterAndBackWhenItStops) {
  testing::TrayHost xembed;
  ASSERT_TRUE(xembed.wait_ready()) << "trayer did not take the tray selection";
  ui::App app;
  testing::StatusNotifierHost host(app);
  auto [tx, rx] = ui::channel<Command>();
  auto tray = Tray::create(std::move(tx));
  ASSERT_TRUE(tray) << tray.error().text();
  tray->update(ON_CLOCK_1);
  // The item goes to the XEmbed tray once the session bus has said that no watcher runs.
  EXPECT_TRUE(app.run_until([&] { return tray->icon().host() == native::Icon::Host::XEmbed; }, 10s));
  ASSERT_TRUE(testing::placed_icon(app, *tray)) << "the XEmbed host never placed the icon";

  app.run_until([] { return false; }, 2s);
  host.start_watcher();
  ASSERT_TRUE(host.wait_for_item()) << "the item never moved to the watcher";
  EXPECT_TRUE(app.run_until([&] { return tray->shown(); }, 10s));
  EXPECT_EQ(tray->icon().host(), native::Icon::Host::StatusNotifier);
  EXPECT_FALSE(tray->icon().shown_rect()) << "the XEmbed icon stays in the tray as well";
  EXPECT_EQ(host.properties().value("XAyatanaLabel").toString(), "0:01")
      << "the item takes the last state along";

  host.stop_watcher();
  EXPECT_TRUE(app.run_until([&] { return tray->icon().host() == native::Icon::Host::XEmbed; }, 10s));
  EXPECT_TRUE(testing::placed_icon(app, *tray)) << "the XEmbed host did not get the icon back";
  EXPECT_TRUE(tray->shown());
}

}  // namespace
}  // namespace kelozarne::tray
