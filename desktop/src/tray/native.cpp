#include "tray/native.hpp"

#include <QAction>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>
#include <QString>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include "assets/assets.hpp"
#include "screenshot/imp.hpp"
#include "tray/native_sni.hpp"

namespace kelozarne::tray::native {

namespace {

QString qstring(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Qt's tooltip takes a text that looks like markup for rich text, so a company named "<b>x</b>" would
// lose its tags: the text is given as rich text that shows it as written, on one line as plain text
// would be (a rich tooltip is otherwise wrapped to a narrow block).
QString tooltip_text(std::string_view text) {
  return QStringLiteral("<p style=\"white-space:pre\">") + qstring(text).toHtmlEscaped() +
         QStringLiteral("</p>");
}

// Menus read a single "&" as the mark of a keyboard mnemonic; a company named "Smith & Sons" must
// show its "&".
QString menu_text(std::string_view text) {
  return qstring(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

std::array<int, 4> rect_of(const QRect& r) {
  return {r.x(), r.y(), r.width(), r.height()};
}

struct Handler {
  std::mutex mutex;
  std::shared_ptr<const std::function<void(std::string_view)>> fn;
};
Handler& handler() {
  static Handler h;
  return h;
}

}  // namespace

// ---- menu items ----

struct MenuItem::Impl {
  std::string id;
  std::string text;
  std::unique_ptr<QAction> action;
};

MenuItem::MenuItem(std::string_view text, bool enabled) : impl_(std::make_shared<Impl>()) {
  static std::atomic<unsigned long long> next_id{1};
  impl_->id = std::to_string(next_id++);
  impl_->text = text;
  impl_->action = std::make_unique<QAction>(menu_text(text));
  impl_->action->setEnabled(enabled);
  // Every chosen item reaches the one process-wide handler with its identifier, like any other event.
  QObject::connect(impl_->action.get(), &QAction::triggered, [id = impl_->id] { deliver_menu_event(id); });
}

const std::string& MenuItem::id() const {
  return impl_->id;
}
void MenuItem::set_text(std::string_view text) {
  impl_->text = text;
  impl_->action->setText(menu_text(text));
}
void MenuItem::set_enabled(bool enabled) {
  impl_->action->setEnabled(enabled);
}
std::string MenuItem::text() const {
  return impl_->text;
}
bool MenuItem::enabled() const {
  return impl_->action->isEnabled();
}
// ---- menus ----

struct Menu::Impl {
  // Items are declared first so they go after the menu that shows them.
  std::vector<std::shared_ptr<MenuItem::Impl>> items;
  std::unique_ptr<QMenu> menu = std::make_unique<QMenu>();
};

Menu::Menu() : impl_(std::make_unique<Impl>()) {}
Menu::Menu(Menu&&) noexcept = default;
Menu& Menu::operator=(Menu&&) noexcept = default;
Menu::~Menu() = default;

std::expected<void, backend::ErrorChain> Menu::append_items(std::vector<MenuEntry> entries) {
  for (auto& entry : entries) {
    if (auto* item = std::get_if<MenuItem>(&entry)) {
      impl_->menu->addAction(item->impl_->action.get());
      impl_->items.push_back(item->impl_);
    } else {
      impl_->menu->addSeparator();
    }
  }
  return {};
}

std::vector<std::string> Menu::texts() const {
  std::vector<std::string> out;
  for (QAction* action : impl_->menu->actions())
    out.push_back(action->isSeparator()
                      ? std::string()
                      : action->text().replace(QLatin1String("&&"), QLatin1String("&")).toStdString());
  return out;
}

std::optional<std::array<int, 4>> Menu::shown_rect(std::size_t index) const {
  QMenu& menu = *impl_->menu;
  auto actions = menu.actions();
  if (!menu.isVisible() || index >= static_cast<std::size_t>(actions.size()))
    return std::nullopt;
  QRect local = menu.actionGeometry(actions[static_cast<qsizetype>(index)]);
  if (!local.isValid())
    return std::nullopt;
  return rect_of(QRect(menu.mapToGlobal(local.topLeft()), local.size()));
}

// ---- the event handler ----

void set_event_handler(std::function<void(std::string_view id)> fn) {
  auto shared = std::make_shared<const std::function<void(std::string_view)>>(std::move(fn));
  std::lock_guard lock(handler().mutex);
  handler().fn = std::move(shared);
}

void deliver_menu_event(std::string_view id) {
  std::shared_ptr<const std::function<void(std::string_view)>> fn;
  {
    std::lock_guard lock(handler().mutex);
    fn = handler().fn;
  }
  if (fn && *fn)
    (*fn)(id);
}

// ---- the icon ----

namespace {

QImage image_of(const Pixels& pixels) {
  QImage image(pixels.rgba.data(), pixels.width, pixels.height, pixels.width * 4, QImage::Format_RGBA8888);
  return image.convertToFormat(QImage::Format_ARGB32);
}

double linear(int channel) {
  double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance_of(const QColor& c) {
  return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

// Relative luminance of the panel at the four corners of the icon, read from the screen. The icon's
// corners are see-through and its window takes the panel's background there, so they show the panel
// itself. It runs again and again for as long as the program lives: the pixels come straight from the
// root window through the capture's own connection (one request), not through Qt's screen grab, which
// costs several round trips, a server pixmap and two image conversions each time.
std::optional<std::array<double, 4>> panel_corners(const QRect& r,
                                                   std::optional<screenshot::imp::Display>& display) {
  if (r.isEmpty())
    return std::nullopt;
  QScreen* screen = QGuiApplication::screenAt(r.center());
  if (!screen)
    return std::nullopt;
  // Qt scales sizes and offsets within a screen by its pixel ratio and keeps the screen's corner.
  const QRect on_screen = screen->geometry();
  const qreal ratio = screen->devicePixelRatio();
  const QPoint corner = on_screen.topLeft();
  const QRect native_screen(corner, on_screen.size() * ratio);
  const QRect native =
      QRect(corner + (r.topLeft() - corner) * ratio, r.size() * ratio).intersected(native_screen);
  if (native.width() < 2 || native.height() < 2)
    return std::nullopt;
  if (!display) {
    auto opened = screenshot::imp::Display::open();
    if (!opened)
      return std::nullopt;
    display.emplace(std::move(*opened));
  }
  auto rows = display->rows({native.x(), native.y(), static_cast<std::uint32_t>(native.width()),
                             static_cast<std::uint32_t>(native.height())});
  if (!rows)
    return std::nullopt;
  const std::size_t row_bytes = std::size_t{(*rows)->width()} * 3;
  std::vector<std::uint8_t> row(row_bytes);
  std::array<double, 4> corners{};
  std::size_t next = 0;
  for (std::uint32_t y = 0; y < (*rows)->height(); ++y) {
    if (!(*rows)->read(row.data()))
      return std::nullopt;
    if (y != 0 && y + 1 != (*rows)->height())
      continue;
    for (std::size_t at : {std::size_t{0}, row_bytes - 3})
      corners[next++] = luminance_of(QColor(row[at], row[at + 1], row[at + 2]));
  }
  return corners;
}

// White reads better than black exactly below this luminance (equal contrast with both).
constexpr double LIGHT_BELOW = 0.179;

// Whether the light variant suits a panel seen at these corners; none when they disagree: something
// lies over part of the panel there (a menu, a notification), and the panel's own colour is unknown.
std::optional<bool> light_suits(const std::array<double, 4>& corners) {
  const auto dark = std::count_if(corners.begin(), corners.end(), [](double l) { return l < LIGHT_BELOW; });
  if (dark == 0 || dark == static_cast<std::ptrdiff_t>(corners.size()))
    return dark != 0;
  return std::nullopt;
}

// The name hosts find the icon by in the icon theme. Hosts colour a one-colour icon for their own panel
// only when they find it there by name (GNOME's and other GTK hosts for a name ending in "-symbolic",
// Plasma for the colour scheme's classes in the SVG); pixels they draw as they are, and an icon offered
// through the item's own theme path Plasma draws in the application's colours, not the panel's.
constexpr const char* THEMED_ICON = "kelozarne-tray-symbolic";

// Makes sure that hosts find the bundled SVG in the hicolor theme under THEMED_ICON; the name, or an
// empty one when that cannot be done. The install rules put the SVG into <prefix>/share/icons/hicolor.
// Run from its build folder (or where an older copy comes first) the application writes its own into
// the user's hicolor folder ($XDG_DATA_HOME, by default ~/.local/share, then icons/hicolor), which hosts
// search before the folders of XDG_DATA_DIRS.
QString themed_icon() {
  const auto bytes = assets::tray_icon_svg();
  const QByteArray svg(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  const QString file = QStringLiteral("/icons/hicolor/scalable/apps/%1.svg").arg(QLatin1String(THEMED_ICON));
  QString data_home = qEnvironmentVariable("XDG_DATA_HOME");
  if (data_home.isEmpty())
    data_home = QDir::homePath() + QStringLiteral("/.local/share");
  QStringList data_dirs = qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
  if (data_dirs.isEmpty())
    data_dirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
  data_dirs.prepend(data_home);
  for (const QString& dir : data_dirs) {
    QFile found(dir + file);
    if (!found.exists())
      continue;
    if (found.open(QIODevice::ReadOnly) && found.readAll() == svg)
      return QLatin1String(THEMED_ICON);
    break;  // hosts show the first one they find
  }
  QSaveFile ours(data_home + file);
  if (!QDir().mkpath(QFileInfo(ours.fileName()).path()) || !ours.open(QIODevice::WriteOnly) ||
      ours.write(svg) != svg.size() || !ours.commit())
    return {};
  return QLatin1String(THEMED_ICON);
}

// Runs `fn` for each event of one type sent to the object it filters.
class EventTap : public QObject {
 public:
  EventTap(QEvent::Type type, std::function<void()> fn) : type_(type), fn_(std::move(fn)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == type_)
      fn_();
    return false;
  }

 private:
  QEvent::Type type_;
  std::function<void()> fn_;
};

}  // namespace

// The item lives in one of two kinds of host. Where a StatusNotifierWatcher runs on the session bus
// the item is our own StatusNotifierItem (it offers the title as a label, which GNOME's AppIndicator
// extension draws beside the icon); elsewhere it is Qt's tray icon, which speaks XEmbed on X11. The
// item follows the watcher as it comes and goes, on X11 and elsewhere alike.
//
// Qt decides once per process, when its first tray icon is made, whether its icons use a watcher
// instead of XEmbed. Its tray icon is therefore made only while no watcher runs, so that it always
// speaks XEmbed, and then kept (hidden while the watcher runs).
//
// On X11 the item is placed once the session bus has said whether a watcher runs: connecting to the
// bus and asking it are round trips to another process, which the caller (the launch, before the
// window's first frame) does not wait for. A bus that cannot be reached leaves the item with the XEmbed
// hosts; one that takes the connection and never answers leaves it unplaced, since Qt's tray icon
// would wait for that bus on the UI thread.
struct Icon::Impl {
  Menu menu;
  // Both variants carry a rim of the other shade, so either reads on any panel; each suits one best.
  QImage dark_image;
  QImage light_image;
  QIcon dark;
  QIcon light;
  bool light_shown = false;
  std::optional<QString> themed;  // the icon's name in the icon theme, once the item has looked
  // Pixels go to a StatusNotifier host in the variant of the application's colours, the best guess of
  // the panel's that the application has, and again whenever those change.
  const QImage& scheme_image() const {
    const bool dark_scheme = luminance_of(QGuiApplication::palette().color(QPalette::Window)) < LIGHT_BELOW;
    return dark_scheme ? light_image : dark_image;
  }
  EventTap palette_changes{QEvent::ApplicationPaletteChange, [this] {
                             if (notifier)
                               notifier->set_icon(scheme_image());
                           }};
  std::string primary_item;
  std::string tooltip;
  std::optional<std::string> title;
  QString bus_name;
  QDBusConnection bus{QString()};
  std::unique_ptr<QSystemTrayIcon> icon;  // declared after the menu: it goes first
  std::unique_ptr<StatusNotifier> notifier;
  std::unique_ptr<QDBusServiceWatcher> watcher;
  // Plasma colours an icon found by name as it draws it, and draws it again only when told that the
  // icon is new: a switch of the desktop's theme would leave it in the old panel's colour. KDE announces
  // such a switch on the session bus; the item tells its host once the panel has had time to change.
  static constexpr int REDRAW_AFTER_RESTYLE_MS = 2000;
  QTimer desktop_restyled;
  std::unique_ptr<QDBusPendingCallWatcher> asking;  // whether a watcher runs, until the bus answers
  bool placed = false;                              // a host was chosen (the first answer or change)
  // Connects to the bus on X11; the connection is handed to `answers` on the UI thread.
  std::unique_ptr<QThread> connecting;
  QObject answers;
  // XEmbed hosts place the icon when they like and panels change colour with their theme, and neither
  // is announced to the icon: look at the panel while the icon is shown there. Each look costs the
  // whole program a wake-up and a round trip to the X server, so looks that find nothing new come
  // further apart, up to PANEL_LOOK_MAX; anything new brings them back to one a second.
  static constexpr int PANEL_LOOK_MIN_MS = 1000;
  static constexpr int PANEL_LOOK_MAX_MS = 8000;
  // Once the icon's own menu has closed, time for the panel to be drawn again where it lay.
  static constexpr int PANEL_LOOK_AFTER_MENU_MS = 100;
  QTimer panel_watch;
  std::optional<screenshot::imp::Display> panel_display;  // opened by the first look at the panel
  struct PanelSeen {
    QRect at;
    std::optional<bool> light;
    bool operator==(const PanelSeen&) const = default;
  };
  std::optional<PanelSeen> panel_seen;

  ~Impl() {
    // Quick with a working bus. One that takes the connection and never answers holds this as long as
    // it holds libdbus (which has no deadline there), as it would hold Qt's own D-Bus thread at exit.
    if (connecting)
      connecting->wait();
    asking.reset();
    watcher.reset();
    notifier.reset();
    if (!bus_name.isEmpty())
      QDBusConnection::disconnectFromBus(bus_name);
  }

  QMenu* qmenu() const { return menu.impl_->menu.get(); }

  void suit_panel() {
    // The icon's own menu lies over the panel while it is open; the panel is looked at once it closes.
    if (qmenu()->isVisible())
      return;
    PanelSeen seen;
    if (icon && icon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable()) {
      seen.at = icon->geometry();
      if (auto corners = panel_corners(seen.at, panel_display))
        seen.light = light_suits(*corners);
    }
    if (seen.light && *seen.light != light_shown) {
      light_shown = *seen.light;
      icon->setIcon(light_shown ? light : dark);
    }
    panel_watch.setInterval(seen == panel_seen ? std::min(panel_watch.interval() * 2, PANEL_LOOK_MAX_MS)
                                               : PANEL_LOOK_MIN_MS);
    panel_seen = seen;
  }

  void use_xembed() {
    notifier.reset();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      return;
    if (!icon) {
      icon = std::make_unique<QSystemTrayIcon>(light_shown ? light : dark);
      icon->setContextMenu(qmenu());
      // Linux users expect a left click to open the item's menu; the host reports it as a trigger.
      QObject::connect(icon.get(), &QSystemTrayIcon::activated, qmenu(),
                       [qmenu = qmenu()](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger)
                           qmenu->popup(QCursor::pos());
                       });
      QObject::connect(&panel_watch, &QTimer::timeout, [this] { suit_panel(); });
      QObject::connect(qmenu(), &QMenu::aboutToHide, &panel_watch, [this] {
        if (panel_watch.isActive()) {
          panel_seen.reset();
          panel_watch.start(PANEL_LOOK_AFTER_MENU_MS);
        }
      });
    }
    icon->setToolTip(tooltip_text(tooltip));
    icon->show();
    panel_seen.reset();
    panel_watch.start(PANEL_LOOK_MIN_MS);
  }

  // Follows the watcher as it starts and stops from now on.
  void follow_watcher() {
    if (!bus.isConnected())
      return;
    desktop_restyled.setSingleShot(true);
    desktop_restyled.setInterval(REDRAW_AFTER_RESTYLE_MS);
    QObject::connect(&desktop_restyled, &QTimer::timeout, [this] {
      if (notifier)
        notifier->redraw_icon();
    });
    bus.connect(QString(), QStringLiteral("/KGlobalSettings"), QStringLiteral("org.kde.KGlobalSettings"),
                QStringLiteral("notifyChange"), &desktop_restyled, SLOT(start()));
    bus.connect(QString(), QStringLiteral("/KIconLoader"), QStringLiteral("org.kde.KIconLoader"),
                QStringLiteral("iconChanged"), &desktop_restyled, SLOT(start()));
    watcher = std::make_unique<QDBusServiceWatcher>(QLatin1String(WATCHER_SERVICE), bus,
                                                    QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(watcher.get(), &QDBusServiceWatcher::serviceOwnerChanged,
                     [this](const QString&, const QString&, const QString& owner) {
                       placed = true;
                       if (owner.isEmpty())
                         use_xembed();
                       else
                         use_notifier();
                     });
  }

  // X11: connects to the session bus on a thread of its own and places the item once the bus has
  // answered. Without that thread the connection is made here.
  void place_when_the_bus_answers() {
    connecting.reset(QThread::create([this, name = bus_name] {
      QDBusConnection connected = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
      QMetaObject::invokeMethod(
          &answers, [this, connected] { bus_answered(connected); }, Qt::QueuedConnection);
    }));
    connecting->start();
    if (!connecting->isRunning() && !connecting->isFinished()) {
      connecting.reset();
      bus_answered(QDBusConnection::connectToBus(QDBusConnection::SessionBus, bus_name));
    }
  }

  void bus_answered(const QDBusConnection& connected) {
    bus = connected;
    if (!bus.isConnected()) {
      use_xembed();
      return;
    }
    follow_watcher();
    QDBusMessage has_owner = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    has_owner << QLatin1String(WATCHER_SERVICE);
    asking = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(has_owner));
    QObject::connect(asking.get(), &QDBusPendingCallWatcher::finished, [this](QDBusPendingCallWatcher* call) {
      QDBusPendingReply<bool> reply = *call;
      const bool present = !reply.isError() && reply.value();
      // A change of owner seen before this answer is newer than it.
      if (!placed) {
        placed = true;
        if (present)
          use_notifier();
        else
          use_xembed();
      }
      call->deleteLater();
      (void)asking.release();
    });
  }

  void use_notifier() {
    if (icon) {
      icon->hide();
      panel_watch.stop();
    }
    if (!themed)
      themed = themed_icon();
    notifier.reset();
    notifier = std::make_unique<StatusNotifier>(
        bus, qmenu(), [this] { deliver_menu_event(primary_item); },
        StatusNotifier::Look{scheme_image(), *themed, qstring(tooltip),
                             title ? std::optional(qstring(*title)) : std::nullopt});
  }
};

Icon::Icon(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Icon::Icon(Icon&&) noexcept = default;
Icon& Icon::operator=(Icon&&) noexcept = default;
Icon::~Icon() = default;

std::expected<Icon, backend::ErrorChain> Icon::build(Menu menu, std::string_view tooltip,
                                                     const Pixels& pixels, std::string_view primary_item) {
  if (!valid_icon(pixels))
    return std::unexpected(backend::ErrorChain::message("the icon's pixels do not fill its size"));
  auto impl = std::make_unique<Impl>();
  static std::atomic<int> connections{1};
  impl->bus_name = QStringLiteral("kelozarne-tray-%1").arg(connections++);
  impl->menu = std::move(menu);
  impl->dark_image = image_of(outlined_variant(pixels, false));
  impl->light_image = image_of(outlined_variant(pixels, true));
  impl->dark = QIcon(QPixmap::fromImage(impl->dark_image));
  impl->light = QIcon(QPixmap::fromImage(impl->light_image));
  impl->primary_item = primary_item;
  impl->tooltip = tooltip;
  QCoreApplication::instance()->installEventFilter(&impl->palette_changes);
  // On X11 a tray host may start after the application (an autostarted application usually comes
  // before the panel): the icon waits and moves into it, so it can always be made.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    impl->place_when_the_bus_answers();
    return Icon(std::move(impl));
  }
  // Elsewhere only a watcher on the session bus can show it. Like the XEmbed hosts on X11 it may start
  // after the application, so the item waits for it; without the bus there will never be one.
  impl->bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, impl->bus_name);
  if (!impl->bus.isConnected())
    return std::unexpected(backend::ErrorChain::message("the desktop has no system tray"));
  impl->bus_answered(impl->bus);
  return Icon(std::move(impl));
}

std::expected<void, backend::ErrorChain> Icon::set_tooltip(std::string_view tooltip) {
  impl_->tooltip = tooltip;
  if (impl_->icon)
    impl_->icon->setToolTip(tooltip_text(tooltip));
  if (impl_->notifier)
    impl_->notifier->set_tooltip(qstring(tooltip));
  return {};
}

void Icon::set_title(std::optional<std::string_view> title) {
  impl_->title = title ? std::optional<std::string>(std::string(*title)) : std::nullopt;
  if (impl_->notifier)
    impl_->notifier->set_label(title ? std::optional(qstring(*title)) : std::nullopt);
}

std::string Icon::tooltip() const {
  return impl_->tooltip;
}
const std::optional<std::string>& Icon::title() const {
  return impl_->title;
}
const Menu& Icon::menu() const {
  return impl_->menu;
}
std::optional<std::array<int, 4>> Icon::shown_rect() const {
  if (!impl_->icon)
    return std::nullopt;
  QRect r = impl_->icon->geometry();
  if (!impl_->icon->isVisible() || !r.isValid() || r.isEmpty())
    return std::nullopt;
  return rect_of(r);
}

bool Icon::shown() const {
  if (impl_->notifier)
    return impl_->notifier->registered();
  return impl_->icon && impl_->icon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

bool Icon::light() const {
  return impl_->light_shown;
}

Icon::Host Icon::host() const {
  if (impl_->notifier)
    return Host::StatusNotifier;
  return impl_->icon && impl_->icon->isVisible() ? Host::XEmbed : Host::None;
}

}  // namespace kelozarne::tray::native
