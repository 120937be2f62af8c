// The application's window in a real Wayland session (testing/wayland-session: sway): docks and top
// bars find a window's desktop entry by the app id the window announces, so that id must be the name of
// the entry the build installs, and the entry's window class the same.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <optional>
#include <string>

#include "shell/launch.hpp"
#include "shell/tests/desktop_entry.hpp"
#include "shell/tests/x_tools.hpp"
#include "tests/fixture.hpp"

namespace kelozarne::app::testing {
namespace {

// The app id of the window titled `title` in sway's tree: what the window's xdg_toplevel.set_app_id gave.
std::optional<std::string> app_id_in(const QJsonObject& node, const QString& title) {
  if (node.value("name").toString() == title && node.value("app_id").isString())
    return node.value("app_id").toString().toStdString();
  for (const char* children : {"nodes", "floating_nodes"}) {
    for (const QJsonValue& child : node.value(children).toArray()) {
      if (auto found = app_id_in(child.toObject(), title))
        return found;
    }
  }
  return std::nullopt;
}

class WaylandSessionTest : public AppTest {};

TEST_F(WaylandSessionTest, TheWindowAnnouncesTheInstalledDesktopEntrysNameAsItsAppId) {
  ASSERT_EQ(QGuiApplication::platformName(), "wayland");
  shell::launch(app, service.url(), environment());
  settle(app.global<Tracker>().app);
  // The window is mapped a few turns of the event loop after it opens.
  std::optional<std::string> app_id;
  for (int tries = 0; tries < 300 && !app_id; ++tries) {
    if (auto tree = kelozarne::testing::tool_output(app, {"swaymsg", "-r", "-t", "get_tree"}))
      app_id = app_id_in(QJsonDocument::fromJson(QByteArray::fromStdString(*tree)).object(), "KeloZarne");
    if (!app_id)
      (void)app.run_until([] { return false; }, 100ms);
  }
  ASSERT_TRUE(app_id) << "sway shows no window titled KeloZarne";

  EXPECT_EQ(*app_id, kelozarne::testing::desktop_entry_name());
  EXPECT_EQ(kelozarne::testing::desktop_entry_value("StartupWMClass"), *app_id);
}

}  // namespace
}  // namespace kelozarne::app::testing
