#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QMenu;

// A StatusNotifierItem of our own, with its menu as a com.canonical.dbusmenu object, for panels that
// host items over D-Bus. Unlike Qt's tray icon it carries a text for beside the icon, the Ayatana label.
// Of the hosts tried only GNOME's AppIndicator extension draws it; KDE Plasma 5.27 does not read it, and
// Xfce, LXQt and Waybar show the icon alone (the tooltip and the menu's status line carry the same
// figures). Internal to the native tray; UI thread only.
namespace kelozarne::tray::native {

inline constexpr const char* WATCHER_SERVICE = "org.kde.StatusNotifierWatcher";

class StatusNotifier {
 public:
  struct Look {
    QImage icon;        // ARGB32
    QString icon_name;  // in the icon theme, which hosts prefer to the pixels; empty: none
    QString tooltip;
    std::optional<QString> label;
  };

  // Exports the item and `menu` (whose actions are its entries) on `bus` and asks the watcher to show
  // it. `activate` runs on the host's primary activation (a left click).
  StatusNotifier(QDBusConnection bus, QMenu* menu, std::function<void()> activate, Look look);
  ~StatusNotifier();
  StatusNotifier(const StatusNotifier&) = delete;
  StatusNotifier& operator=(const StatusNotifier&) = delete;

  // Each tells the host only when the value differs from the last one.
  void set_icon(const QImage& icon);
  // Tells the host that the icon is new, so that it draws it again for a panel whose look changed.
  void redraw_icon();
  void set_tooltip(const QString& tooltip);
  void set_label(const std::optional<QString>& label);

  // Whether the watcher has accepted the item.
  bool registered() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelozarne::tray::native
