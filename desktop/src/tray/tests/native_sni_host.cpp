/*
 * Acts as a panel on its own session-bus connection: it serves a watcher object, records the item
 * that registers, subscribes to that item's item and menu signals, and calls the item's methods.
 * Every outgoing call goes through call(), which sends asynchronously and runs the app's UI loop
 * until the reply arrives, so an item on the same thread can still answer. Received signals are
 * kept in arrival order, and each event becomes a line through note(). The constructor points the
 * XDG data variables at folders inside the temporary directory. The destructor gives up the
 * watcher, drops the connection and restores those variables.
 */
#include "tray/tests/native_sni_host.hpp"

#include <QDBusArgument>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <atomic>

namespace kelozarne::tray::testing {

using namespace std::chrono_literals;

namespace {

constexpr const char* WATCHER = "org.kde.StatusNotifierWatcher";
constexpr const char* ITEM_IFACE = "org.kde.StatusNotifierItem";
constexpr const char* MENU_IFACE = "com.canonical.dbusmenu";

std::string text(const QString& s) {
  return s.toStdString();
}

// Reads one (ia{sv}av) entry and its children.
void read_layout(const QDBusArgument& arg, std::vector<HostMenuEntry>& out, bool root) {
  int id = 0;
  QVariantMap properties;
  arg.beginStructure();
  arg >> id >> properties;
  // The root is not an entry, so only its descendants are appended, depth first in menu order.
  if (!root) {
    // Absent properties read as type "standard" and enabled, so an entry that sends only its label
    // still compares equal to an expected entry.
    out.push_back({id, text(properties.value(QStringLiteral("type"), QStringLiteral("standard")).toString()),
                   text(properties.value(QStringLiteral("label")).toString()),
                   properties.value(QStringLiteral("enabled"), true).toBool()});
  }
  arg.beginArray();
  while (!arg.atEnd()) {
    QDBusVariant child;
    arg >> child;
    // Each child arrives wrapped in a variant holding its own (ia{sv}av) structure, which is read
    // by recursion.
    read_layout(child.variant().value<QDBusArgument>(), out, false);
  }
  arg.endArray();
  arg.endStructure();
}

}  // namespace

// The watcher's object: takes registrations and says that a host is there.
class StatusNotifierHost::Watcher : public QDBusVirtualObject {
 public:
  explicit Watcher(StatusNotifierHost& host) : host_(host) {}
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    // The registration is answered before the host subscribes to the registering service's
    // signals.
    if (message.member() == QLatin1String("RegisterStatusNotifierItem") && !message.arguments().isEmpty()) {
      QString service = message.arguments()[0].toString();
      connection.send(message.createReply());
      host_.note("watcher: item registered as " + text(service));
      host_.watch_item(service);
      return true;
    }
    // Every property Get is answered the same way, ignoring the interface argument:
    // IsStatusNotifierHostRegistered gives true, ProtocolVersion gives 0, and any other name gives
    // an empty string list.
    if (message.member() == QLatin1String("Get") && message.arguments().size() == 2) {
      QString name = message.arguments()[1].toString();
      QVariant value = name == QLatin1String("IsStatusNotifierHostRegistered") ? QVariant(true)
                       : name == QLatin1String("ProtocolVersion")              ? QVariant(0)
                                                                               : QVariant(QStringList());
      connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
      return true;
    }
    return false;
  }

 private:
  StatusNotifierHost& host_;
};

// The connection is empty here and replaced once the real connection is made in the body. data_ is
// declared before the other members, so the temporary folder already exists when data_home() and
// data_dir() are read below.
StatusNotifierHost::StatusNotifierHost(ui::App& app) : app_(app), bus_(QString()) {
  // The constructor records whether each variable was set, so the destructor can restore it or
  // unset it.
  for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS"})
    saved_environment_.emplace_back(
        name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
  qputenv("XDG_DATA_HOME", data_home().toUtf8());
  qputenv("XDG_DATA_DIRS", data_dir().toUtf8());
  // A counter shared by all instances gives each host its own connection name; connectToBus with a
  // name already in use would hand back the existing connection.
  static std::atomic<int> next{1};
  connection_name_ = QStringLiteral("status-notifier-host-%1").arg(next++);
  bus_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection_name_);
  watcher_ = std::make_unique<Watcher>(*this);
}

StatusNotifierHost::~StatusNotifierHost() {
  // The watcher name and object are released while the connection still exists.
  stop_watcher();
  QDBusConnection::disconnectFromBus(connection_name_);
  for (const auto& [name, value] : saved_environment_)
    value ? qputenv(name, *value) : qunsetenv(name);
}

void StatusNotifierHost::start_watcher() {
  bus_.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), watcher_.get());
  bus_.registerService(QLatin1String(WATCHER));
  note("watcher: started");
}

void StatusNotifierHost::stop_watcher() {
  // The stop is logged only when the name was actually held, so the destructor's stop after an
  // explicit stop adds no line.
  if (bus_.unregisterService(QLatin1String(WATCHER)))
    note("watcher: stopped");
  bus_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
}

bool StatusNotifierHost::wait_for_item(std::chrono::milliseconds within) {
  // item_ is never cleared, so this stays true once any item has registered.
  return app_.run_until([&] { return item_.has_value(); }, within);
}

void StatusNotifierHost::watch_item(const QString& service) {
  // A later registration replaces item_, but the subscriptions made for earlier services remain.
  item_ = service;
  for (const char* name : {"NewTitle", "NewIcon", "NewToolTip", "NewStatus", "XAyatanaNewLabel"})
    bus_.connect(service, QStringLiteral("/StatusNotifierItem"), QLatin1String(ITEM_IFACE),
                 QLatin1String(name), this, SLOT(on_signal(QDBusMessage)));
  for (const char* name : {"ItemsPropertiesUpdated", "LayoutUpdated"})
    bus_.connect(service, QStringLiteral("/MenuBar"), QLatin1String(MENU_IFACE), QLatin1String(name), this,
                 SLOT(on_signal(QDBusMessage)));
}

void StatusNotifierHost::on_signal(const QDBusMessage& message) {
  QStringList args;
  for (const QVariant& a : message.arguments())
    args << (a.canConvert<QString>() ? a.toString() : QStringLiteral("…"));
  // The first argument, an a(ia{sv}), is rewritten to readable entries. For example, a disabled
  // entry 3 labelled "Clock in" becomes 3: "Clock in" disabled.
  if (message.member() == QLatin1String("ItemsPropertiesUpdated") && !message.arguments().isEmpty()) {
    // Which entries changed, and to what.
    const QDBusArgument updated = message.arguments()[0].value<QDBusArgument>();
    QStringList entries;
    updated.beginArray();
    while (!updated.atEnd()) {
      int id = 0;
      QVariantMap properties;
      updated.beginStructure();
      updated >> id >> properties;
      updated.endStructure();
      entries << QStringLiteral("%1: \"%2\"%3")
                     .arg(id)
                     .arg(properties.value(QStringLiteral("label")).toString(),
                          properties.value(QStringLiteral("enabled"), true).toBool()
                              ? QString()
                              : QStringLiteral(" disabled"));
    }
    updated.endArray();
    args[0] = entries.join(QStringLiteral("; "));
  }
  signals_.emplace_back(message.member(), args);
  note("signal " + text(message.member()) + "(" + text(args.join(QStringLiteral(", "))) + ")");
}

std::vector<QStringList> StatusNotifierHost::signals_named(const QString& name) const {
  std::vector<QStringList> out;
  for (const auto& [member, args] : signals_)
    if (member == name)
      out.push_back(args);
  return out;
}

QDBusMessage StatusNotifierHost::call(const QString& path, const QString& interface, const QString& method,
                                      QVariantList args) {
  // Without a registered item there is no destination, so an empty message is returned; callers
  // treat anything but a ReplyMessage as failure.
  if (!item_)
    return {};
  QDBusMessage message = QDBusMessage::createMethodCall(*item_, path, interface, method);
  message.setArguments(std::move(args));
  QDBusPendingCall pending = bus_.asyncCall(message);
  // The UI loop runs instead of blocking, so an item served on this thread can reply. After 10 s
  // an empty message is returned.
  app_.run_until([&] { return pending.isFinished(); }, 10s);
  return pending.isFinished() ? pending.reply() : QDBusMessage();
}

QVariantMap StatusNotifierHost::properties() {
  QDBusMessage reply =
      call(QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.freedesktop.DBus.Properties"),
           QStringLiteral("GetAll"), {QString::fromLatin1(ITEM_IFACE)});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return {};
  QVariantMap properties;
  // The first argument is demarshalled into the a{sv} property map.
  reply.arguments()[0].value<QDBusArgument>() >> properties;
  note("properties: Title \"" + text(properties.value(QStringLiteral("Title")).toString()) +
       "\", XAyatanaLabel \"" + text(properties.value(QStringLiteral("XAyatanaLabel")).toString()) + "\"");
  return properties;
}

QString StatusNotifierHost::introspect(const QString& path) {
  QDBusMessage reply =
      call(path, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"), {});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return {};
  return reply.arguments()[0].toString();
}

std::vector<HostMenuEntry> StatusNotifierHost::menu() {
  QDBusMessage reply = call(QStringLiteral("/MenuBar"), QString::fromLatin1(MENU_IFACE),
                            QStringLiteral("GetLayout"), {0, -1, QStringList()});
  std::vector<HostMenuEntry> entries;
  // The reply is (revision, layout), so exactly two arguments are expected and the layout is the
  // second.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
    return entries;
  read_layout(reply.arguments()[1].value<QDBusArgument>(), entries, true);
  std::string line = "menu:";
  for (const auto& e : entries)
    line += e.type == "separator" ? " | ---" : " | " + e.label + (e.enabled ? "" : " (disabled)");
  note(line);
  return entries;
}

bool StatusNotifierHost::menu_event(int id, const QString& event) {
  note("host: " + text(event) + " on menu entry " + std::to_string(id));
  QDBusMessage reply =
      call(QStringLiteral("/MenuBar"), QString::fromLatin1(MENU_IFACE), QStringLiteral("Event"),
           {id, event, QVariant::fromValue(QDBusVariant(QString())), 0u});
  return reply.type() == QDBusMessage::ReplyMessage;
}

bool StatusNotifierHost::activate() {
  note("host: left click (Activate)");
  QDBusMessage reply = call(QStringLiteral("/StatusNotifierItem"), QString::fromLatin1(ITEM_IFACE),
                            QStringLiteral("Activate"), {0, 0});
  return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace kelozarne::tray::testing
