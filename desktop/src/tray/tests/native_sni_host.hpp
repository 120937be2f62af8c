#pragma once
// A StatusNotifierWatcher and host double on the test's private session bus: what a panel does with a
// StatusNotifierItem. It registers as the watcher, reads the item's properties and its menu's layout,
// listens to their signals and sends menu events and activations. For its life the process sees the
// desktop's data folders, where panels look up icon themes, as scratch folders of its own. Every call it
// answers or makes is asynchronous, so it can share the UI thread with the item under test; waits run the UI
// loop.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/app.hpp"

namespace kelozarne::tray::testing {

// One entry of the item's menu as the host reads it.
struct HostMenuEntry {
  int id = 0;
  std::string type;  // "separator" or "standard"
  std::string label;
  bool enabled = true;

  friend bool operator==(const HostMenuEntry&, const HostMenuEntry&) = default;
};

class StatusNotifierHost : public QObject {
  Q_OBJECT

 public:
  explicit StatusNotifierHost(ui::App& app);
  ~StatusNotifierHost() override;

  // Takes the watcher's name on the bus; an item that watches for it registers with it.
  void start_watcher();
  // Gives the name up, as when the panel stops.
  void stop_watcher();

  // The service name of the item registered last; none before one registers.
  std::optional<QString> item() const { return item_; }
  bool wait_for_item(std::chrono::milliseconds within = std::chrono::seconds(10));

  // The user's data folder ($XDG_DATA_HOME) and the one system data folder (XDG_DATA_DIRS), both empty
  // at first.
  QString data_home() const { return data_.filePath(QStringLiteral("home/.local/share")); }
  QString data_dir() const { return data_.filePath(QStringLiteral("usr/share")); }

  // The item's properties as the host reads them (empty when the call failed).
  QVariantMap properties();
  // The item's own description of the object at `path` (D-Bus introspection XML; empty when the call
  // failed).
  QString introspect(const QString& path);
  // The menu's entries below its root.
  std::vector<HostMenuEntry> menu();
  // Sends an Event to the menu entry; false when the call failed.
  bool menu_event(int id, const QString& event);
  // A left click on the item.
  bool activate();

  // The arguments of each signal of `name` received from the item so far, in order.
  std::vector<QStringList> signals_named(const QString& name) const;
  // Everything the host saw, one line each (for the record).
  const std::vector<std::string>& log() const { return log_; }
  void note(const std::string& line) { log_.push_back(line); }

 private slots:
  void on_signal(const QDBusMessage& message);

 private:
  QDBusMessage call(const QString& path, const QString& interface, const QString& method, QVariantList args);
  void watch_item(const QString& service);

  class Watcher;
  QTemporaryDir data_;
  std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_environment_;
  ui::App& app_;
  QString connection_name_;
  QDBusConnection bus_;
  std::unique_ptr<Watcher> watcher_;
  std::optional<QString> item_;
  std::vector<std::pair<QString, QStringList>> signals_;
  std::vector<std::string> log_;
};

}  // namespace kelozarne::tray::testing
