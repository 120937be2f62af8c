/*
 * Exports a tray item and its menu on a D-Bus connection as two virtual objects, one per protocol,
 * and answers their method and property calls by hand. Incoming messages go from ItemObject and
 * MenuObject to Impl, which builds replies from the current Look and the QMenu's top-level
 * actions. Setters on StatusNotifier update Look and emit change signals, and hosts then read the
 * new values back through Get or GetAll. The custom structures must be registered with Qt's D-Bus
 * type system before any of them is marshalled, so the constructor does that first. Registration
 * with the watcher is asynchronous, and its outcome sets a flag.
 */
#include "tray/native_sni.hpp"

#include <QAction>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMenu>
#include <QRegularExpression>
#include <QtEndian>

#include "backend/bundle.hpp"

// The D-Bus structures of the two protocols, registered with Qt's D-Bus type system.
namespace kelozarne::tray::native::dbus {

// An icon as ARGB32 pixels in network byte order: (iiay).
struct Pixmap {
  // Pixel counts; argb holds width * height * 4 bytes, so a 16x16 icon carries 1024 bytes.
  int width = 0;
  int height = 0;
  QByteArray argb;
};
// (sa(iiay)ss)
struct ToolTip {
  QString icon_name;
  QList<Pixmap> pixmaps;
  QString title;
  QString description;
};
// A menu entry and its children: (ia{sv}av).
struct Layout {
  // The entry's number, as action_of maps it: 0 is the root, 1 and up are the menu's actions in
  // order.
  int id = 0;
  QVariantMap properties;
  // Sent as a list of variants, each wrapping one child Layout, which is the protocol's av.
  QList<Layout> children;
};
// (ia{sv})
struct ItemProperties {
  int id = 0;
  QVariantMap properties;
};
// (ias)
struct RemovedProperties {
  int id = 0;
  QStringList names;
};
// (isvu)
struct MenuEvent {
  // The entry number the event is for.
  int id = 0;
  // The event name; menu_event acts only on "clicked".
  QString event;
  QDBusVariant data;
  uint timestamp = 0;
};

}  // namespace kelozarne::tray::native::dbus

// These let QVariant carry the structures, which qDBusRegisterMetaType and QVariant::fromValue
// below both need.
Q_DECLARE_METATYPE(kelozarne::tray::native::dbus::Pixmap)
Q_DECLARE_METATYPE(kelozarne::tray::native::dbus::ToolTip)
Q_DECLARE_METATYPE(kelozarne::tray::native::dbus::Layout)
Q_DECLARE_METATYPE(kelozarne::tray::native::dbus::ItemProperties)
Q_DECLARE_METATYPE(kelozarne::tray::native::dbus::RemovedProperties)
Q_DECLARE_METATYPE(kelozarne::tray::native::dbus::MenuEvent)

namespace kelozarne::tray::native::dbus {

// Each structure is written and read field by field, in the order of its signature; reading and
// writing must stay in the same order.
QDBusArgument& operator<<(QDBusArgument& a, const Pixmap& p) {
  a.beginStructure();
  a << p.width << p.height << p.argb;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, Pixmap& p) {
  a.beginStructure();
  a >> p.width >> p.height >> p.argb;
  a.endStructure();
  return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const ToolTip& t) {
  a.beginStructure();
  a << t.icon_name << t.pixmaps << t.title << t.description;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, ToolTip& t) {
  a.beginStructure();
  a >> t.icon_name >> t.pixmaps >> t.title >> t.description;
  a.endStructure();
  return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const Layout& l) {
  a.beginStructure();
  a << l.id << l.properties;
  // Children are marshalled as variants, not as structures, which matches the av in the signature.
  // Each one recurses into this operator through its registered type.
  a.beginArray(QMetaType::fromType<QDBusVariant>());
  for (const Layout& child : l.children)
    a << QDBusVariant(QVariant::fromValue(child));
  a.endArray();
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, Layout& l) {
  a.beginStructure();
  a >> l.id >> l.properties;
  // Reads the av array until it runs out, then unwraps each variant back into a Layout. An empty
  // array leaves children empty.
  a.beginArray();
  // Clears first, so a reused Layout does not keep the children it had before.
  l.children.clear();
  while (!a.atEnd()) {
    QDBusVariant v;
    a >> v;
    l.children.append(qdbus_cast<Layout>(v.variant()));
  }
  a.endArray();
  a.endStructure();
  return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const ItemProperties& p) {
  a.beginStructure();
  a << p.id << p.properties;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, ItemProperties& p) {
  a.beginStructure();
  a >> p.id >> p.properties;
  a.endStructure();
  return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const RemovedProperties& p) {
  a.beginStructure();
  a << p.id << p.names;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, RemovedProperties& p) {
  a.beginStructure();
  a >> p.id >> p.names;
  a.endStructure();
  return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const MenuEvent& e) {
  a.beginStructure();
  a << e.id << e.event << e.data << e.timestamp;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, MenuEvent& e) {
  a.beginStructure();
  a >> e.id >> e.event >> e.data >> e.timestamp;
  a.endStructure();
  return a;
}

}  // namespace kelozarne::tray::native::dbus

namespace kelozarne::tray::native {

namespace {

using namespace dbus;

constexpr const char* ITEM_PATH = "/StatusNotifierItem";
constexpr const char* MENU_PATH = "/MenuBar";
constexpr const char* ITEM_IFACE = "org.kde.StatusNotifierItem";
constexpr const char* MENU_IFACE = "com.canonical.dbusmenu";
constexpr const char* PROPS_IFACE = "org.freedesktop.DBus.Properties";
constexpr const char* TITLE = "KeloZarne";
// The widest title the clock shows in a day: the panel keeps the label this wide.
constexpr const char* LABEL_GUIDE = "00:00";

// Registers every structure and each list of them that goes over the bus. The function-local
// static makes the registration run once, however many items are made.
void register_types() {
  static const bool done = [] {
    qDBusRegisterMetaType<Pixmap>();
    qDBusRegisterMetaType<QList<Pixmap>>();
    qDBusRegisterMetaType<ToolTip>();
    qDBusRegisterMetaType<Layout>();
    qDBusRegisterMetaType<ItemProperties>();
    qDBusRegisterMetaType<QList<ItemProperties>>();
    qDBusRegisterMetaType<RemovedProperties>();
    qDBusRegisterMetaType<QList<RemovedProperties>>();
    qDBusRegisterMetaType<MenuEvent>();
    qDBusRegisterMetaType<QList<MenuEvent>>();
    return true;
  }();
  (void)done;
}

// Turns an image into the protocol's pixel form, one big-endian 32-bit ARGB word per pixel, row by
// row. A null image gives an empty list, which means no pixmap.
QList<Pixmap> pixmaps_of(const QImage& image) {
  if (image.isNull())
    return {};
  // Conversion guarantees four bytes per pixel, so each scan line can be read as width quint32
  // values.
  QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  Pixmap p{argb.width(), argb.height(), {}};
  p.argb.resize(static_cast<qsizetype>(argb.width()) * argb.height() * 4);
  auto* out = reinterpret_cast<quint32*>(p.argb.data());
  for (int y = 0; y < argb.height(); ++y) {
    const auto* row = reinterpret_cast<const quint32*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x)
      *out++ = qToBigEndian(row[x]);
  }
  return {p};
}

// A menu text as the menu's own widgets take it ("&&" for "&") into the protocol's form ("__" for "_",
// "&" plain).
QString label_of(const QAction* action) {
  QString text = action->text();
  // Underscores are doubled first, so "Smith_Co" goes out as "Smith__Co" and is not read as an
  // access key.
  text.replace(QLatin1Char('_'), QLatin1String("__"));
  // "Smith && Sons" becomes "Smith & Sons". A single "&" is left as it is.
  text.replace(QLatin1String("&&"), QLatin1String("&"));
  return text;
}

// A separator carries only its type. Every other entry carries its label, enabled and visible
// flags, and no icon or toggle state.
QVariantMap properties_of(const QAction* action) {
  if (action->isSeparator())
    return {{QStringLiteral("type"), QStringLiteral("separator")}};
  return {{QStringLiteral("label"), label_of(action)},
          {QStringLiteral("enabled"), action->isEnabled()},
          {QStringLiteral("visible"), action->isVisible()}};
}

// The tooltip "KeloZarne · {status}" as the protocol's title and text. Hosts disagree on the title:
// Xfce and Plasma show it as plain text (as the protocol has it), Waybar reads it as Pango markup, LXQt
// as HTML and shows nothing else. The text is markup everywhere. So the whole tooltip is the title while
// it holds none of "&<>", which they all show alike; otherwise the title is the item's name and the rest
// goes, escaped, into the text (which LXQt leaves out): a company's name is text, not tags.
ToolTip tooltip_of(const QString& tooltip) {
  // Any of these three characters sends the tooltip down the escaped path.
  static const QRegularExpression markup(QStringLiteral("[&<>]"));
  if (!tooltip.contains(markup))
    return {QString(), {}, tooltip, QString()};
  const QString lead = QLatin1String(TITLE) + QStringLiteral(" · ");
  // Example: "KeloZarne · Smith & Sons · 1h" gives the text "Smith &amp; Sons · 1h" under the
  // title "KeloZarne". Without the lead prefix, the whole tooltip is escaped into the text.
  const QString text = tooltip.startsWith(lead) ? tooltip.mid(lead.size()) : tooltip;
  return {QString(), {}, QLatin1String(TITLE), text.toHtmlEscaped()};
}

// Builds the method reply to `call` with the given out-arguments.
QDBusMessage reply_with(const QDBusMessage& call, QVariantList args) {
  QDBusMessage reply = call.createReply();
  reply.setArguments(std::move(args));
  return reply;
}

}  // namespace

// ---- the exported objects ----

struct StatusNotifier::Impl {
  // The connection both objects are exported on and that signals and replies are sent on.
  QDBusConnection bus;
  // The menu whose top-level actions are the exported entries; this code never deletes it.
  QMenu* menu;
  std::function<void()> activate;
  // The item's current appearance; the setters update it, and item_properties reads it on every
  // request.
  Look look;
  // The connection's unique name, sent to the watcher as the item's service.
  QString service;
  // False until the watcher answers RegisterStatusNotifierItem without an error.
  bool registered = false;
  // Sent with every GetLayout reply; nothing here changes it, so hosts learn of entry changes only
  // through ItemsPropertiesUpdated.
  uint revision = 1;
  // Holds the pending registration call, so that its finished signal can still arrive.
  std::unique_ptr<QDBusPendingCallWatcher> registration;

  // Hands every message sent to the item's path to handle_item.
  class ItemObject : public QDBusVirtualObject {
   public:
    explicit ItemObject(Impl& impl) : impl_(impl) {}
    QString introspect(const QString&) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
      return impl_.handle_item(message, connection);
    }

   private:
    Impl& impl_;
  };
  // Hands every message sent to the menu's path to handle_menu.
  class MenuObject : public QDBusVirtualObject {
   public:
    explicit MenuObject(Impl& impl) : impl_(impl) {}
    QString introspect(const QString&) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
      return impl_.handle_menu(message, connection);
    }

   private:
    Impl& impl_;
  };
  std::unique_ptr<ItemObject> item_object;
  std::unique_ptr<MenuObject> menu_object;

  Impl(QDBusConnection bus, QMenu* menu, std::function<void()> activate, Look look)
      : bus(std::move(bus)), menu(menu), activate(std::move(activate)), look(std::move(look)) {}

  // Sends a signal from `path` on `iface`. Hosts react by asking for the properties again, so the
  // signal itself carries only what the protocol names.
  void emit_signal(const char* path, const char* iface, const char* name, QVariantList args = {}) {
    QDBusMessage signal =
        QDBusMessage::createSignal(QLatin1String(path), QLatin1String(iface), QLatin1String(name));
    signal.setArguments(std::move(args));
    bus.send(signal);
  }

  // ---- org.kde.StatusNotifierItem ----

  QVariantMap item_properties() const {
    // Rebuilt on each call from Look, so Get, GetAll and introspection always show current values,
    // including a freshly converted pixmap.
    return {
        {QStringLiteral("Id"),
         QString::fromUtf8(kelozarne::BUNDLE_ID.data(), qsizetype(kelozarne::BUNDLE_ID.size()))},
        {QStringLiteral("Category"), QStringLiteral("ApplicationStatus")},
        {QStringLiteral("Status"), QStringLiteral("Active")},
        {QStringLiteral("Title"), QLatin1String(TITLE)},
        {QStringLiteral("WindowId"), 0},
        {QStringLiteral("IconName"), look.icon_name},
        {QStringLiteral("IconPixmap"), QVariant::fromValue(pixmaps_of(look.icon))},
        {QStringLiteral("OverlayIconName"), QString()},
        {QStringLiteral("OverlayIconPixmap"), QVariant::fromValue(QList<Pixmap>())},
        {QStringLiteral("AttentionIconName"), QString()},
        {QStringLiteral("AttentionIconPixmap"), QVariant::fromValue(QList<Pixmap>())},
        {QStringLiteral("AttentionMovieName"), QString()},
        {QStringLiteral("IconThemePath"), QString()},
        {QStringLiteral("ToolTip"), QVariant::fromValue(tooltip_of(look.tooltip))},
        {QStringLiteral("ItemIsMenu"), false},
        {QStringLiteral("Menu"), QVariant::fromValue(QDBusObjectPath(QLatin1String(MENU_PATH)))},
        {QStringLiteral("XAyatanaLabel"), look.label.value_or(QString())},
        {QStringLiteral("XAyatanaLabelGuide"), QString::fromLatin1(LABEL_GUIDE)},
    };
  }

  // Serves the read-only Properties interface from `properties`. It returns true in every case,
  // because every call gets some reply: GetAll for another interface gets an empty map, and a Get
  // for another interface or an unknown name gets UnknownProperty.
  bool handle_properties(const QDBusMessage& message, const char* iface, const QVariantMap& properties) {
    const QVariantList args = message.arguments();
    const QString member = message.member();
    if (member == QLatin1String("GetAll") && !args.isEmpty()) {
      bus.send(
          reply_with(message, {args[0].toString() == QLatin1String(iface) ? properties : QVariantMap()}));
      return true;
    }
    if (member == QLatin1String("Get") && args.size() == 2) {
      auto found = properties.find(args[1].toString());
      if (args[0].toString() != QLatin1String(iface) || found == properties.end())
        bus.send(message.createErrorReply(QDBusError::UnknownProperty, args[1].toString()));
      else
        bus.send(reply_with(message, {QVariant::fromValue(QDBusVariant(*found))}));
      return true;
    }
    // Set, and Get or GetAll with the wrong number of arguments, end here as an error.
    bus.send(message.createErrorReply(QDBusError::NotSupported, QStringLiteral("read-only properties")));
    return true;
  }

  bool handle_item(const QDBusMessage& message, const QDBusConnection&) {
    // Property calls are answered from a fresh property map, so values the setters changed show up
    // at once.
    if (message.interface() == QLatin1String(PROPS_IFACE))
      return handle_properties(message, ITEM_IFACE, item_properties());
    const QString member = message.member();
    const QVariantList args = message.arguments();
    if (member == QLatin1String("Activate")) {
      // An empty activate function leaves Activate as a plain acknowledgement.
      if (activate)
        activate();
    } else if (member == QLatin1String("ContextMenu") && args.size() == 2) {
      // Hosts without a menu renderer of their own ask the item to show its menu.
      menu->popup(QPoint(args[0].toInt(), args[1].toInt()));
    } else if (member != QLatin1String("SecondaryActivate") && member != QLatin1String("Scroll") &&
               member != QLatin1String("ProvideXdgActivationToken")) {
      // Any other method, and also a ContextMenu that does not carry exactly two arguments, goes
      // back unhandled.
      return false;
    }
    // SecondaryActivate, Scroll and ProvideXdgActivationToken reach here and are acknowledged
    // without doing anything.
    bus.send(message.createReply());
    return true;
  }

  // ---- com.canonical.dbusmenu ----

  // Entries are numbered from 1 in menu order; 0 is the menu itself.
  QAction* action_of(int id) const {
    // With three actions, id 3 is actions[2] and id 4 gives null. Only top-level actions are
    // counted, so submenus get no ids of their own.
    const auto actions = menu->actions();
    return id >= 1 && id <= actions.size() ? actions[id - 1] : nullptr;
  }

  // A known entry id returns that entry alone, with no children. Any other id, 0 included, returns
  // the root with every top-level action as a child. Recursion depth and property-name filters are
  // not read.
  Layout layout(int parent) const {
    const auto actions = menu->actions();
    if (QAction* action = action_of(parent))
      return {parent, properties_of(action), {}};
    Layout root{0, {{QStringLiteral("children-display"), QStringLiteral("submenu")}}, {}};
    for (qsizetype i = 0; i < actions.size(); ++i)
      root.children.append({int(i + 1), properties_of(actions[i]), {}});
    return root;
  }

  // Only a click on an enabled entry that is not a separator triggers its action; other events and
  // unknown ids do nothing.
  void menu_event(int id, const QString& event) {
    QAction* action = action_of(id);
    if (event == QLatin1String("clicked") && action && !action->isSeparator() && action->isEnabled())
      action->trigger();
  }

  bool handle_menu(const QDBusMessage& message, const QDBusConnection&) {
    if (message.interface() == QLatin1String(PROPS_IFACE))
      return handle_properties(message, MENU_IFACE,
                               {{QStringLiteral("Version"), 3u},
                                {QStringLiteral("TextDirection"), QStringLiteral("ltr")},
                                {QStringLiteral("Status"), QStringLiteral("normal")},
                                {QStringLiteral("IconThemePath"), QStringList()}});
    const QString member = message.member();
    const QVariantList args = message.arguments();
    // Only the parent id, args[0], is used; the layout is always flat.
    if (member == QLatin1String("GetLayout") && !args.isEmpty()) {
      bus.send(reply_with(message, {revision, QVariant::fromValue(layout(args[0].toInt()))}));
    } else if (member == QLatin1String("GetGroupProperties") && !args.isEmpty()) {
      QList<ItemProperties> out;
      // Unknown ids are left out of the reply, not reported as errors.
      for (int id : qdbus_cast<QList<int>>(args[0]))
        if (QAction* action = action_of(id))
          out.append({id, properties_of(action)});
      bus.send(reply_with(message, {QVariant::fromValue(out)}));
    } else if (member == QLatin1String("GetProperty") && args.size() == 2) {
      QAction* action = action_of(args[0].toInt());
      // An unknown id gives an empty map, so the lookup fails and the caller gets InvalidArgs.
      QVariantMap properties = action ? properties_of(action) : QVariantMap();
      auto found = properties.find(args[1].toString());
      if (found == properties.end())
        bus.send(message.createErrorReply(QDBusError::InvalidArgs, args[1].toString()));
      else
        bus.send(reply_with(message, {QVariant::fromValue(QDBusVariant(*found))}));
    } else if (member == QLatin1String("Event") && args.size() >= 2) {
      // The reply goes out before the action runs, so the caller is not left waiting on whatever
      // the action does.
      bus.send(message.createReply());
      menu_event(args[0].toInt(), args[1].toString());
    } else if (member == QLatin1String("EventGroup") && !args.isEmpty()) {
      // It reports no id errors, even for unknown ids, and then handles each event in turn.
      bus.send(reply_with(message, {QVariant::fromValue(QList<int>())}));
      for (const MenuEvent& e : qdbus_cast<QList<MenuEvent>>(args[0]))
        menu_event(e.id, e.event);
    } else if (member == QLatin1String("AboutToShow")) {
      // False means the host does not need to fetch the layout again before showing the menu.
      bus.send(reply_with(message, {false}));
    } else if (member == QLatin1String("AboutToShowGroup")) {
      // Two empty id lists: no updates needed and no errors.
      bus.send(reply_with(message, {QVariant::fromValue(QList<int>()), QVariant::fromValue(QList<int>())}));
    } else {
      return false;
    }
    return true;
  }

  // Sends the full current properties of one entry and no removed properties. An id without an
  // action sends nothing.
  void entry_changed(int id) {
    QAction* action = action_of(id);
    if (!action)
      return;
    emit_signal(MENU_PATH, MENU_IFACE, "ItemsPropertiesUpdated",
                {QVariant::fromValue(QList<ItemProperties>{{id, properties_of(action)}}),
                 QVariant::fromValue(QList<RemovedProperties>())});
  }
};

// Builds each property's entry from the value's own D-Bus signature, so a type change in
// item_properties shows in introspection too.
QString StatusNotifier::Impl::ItemObject::introspect(const QString&) const {
  // The properties are described from the very values that GetAll returns, so the two cannot part.
  QString xml = QStringLiteral("<interface name=\"org.kde.StatusNotifierItem\">");
  const QVariantMap properties = impl_.item_properties();
  for (auto it = properties.begin(); it != properties.end(); ++it)
    xml += QStringLiteral("<property name=\"%1\" type=\"%2\" access=\"read\"/>")
               .arg(it.key(), QString::fromLatin1(QDBusMetaType::typeToSignature(it.value().metaType())));
  return xml + QStringLiteral(
                   "<method name=\"Activate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
                   "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
                   "<method name=\"SecondaryActivate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
                   "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
                   "<method name=\"ContextMenu\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
                   "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
                   "<method name=\"Scroll\"><arg name=\"delta\" type=\"i\" direction=\"in\"/>"
                   "<arg name=\"orientation\" type=\"s\" direction=\"in\"/></method>"
                   "<signal name=\"NewTitle\"/><signal name=\"NewIcon\"/><signal name=\"NewToolTip\"/>"
                   "<signal name=\"NewStatus\"><arg name=\"status\" type=\"s\"/></signal>"
                   "<signal name=\"XAyatanaNewLabel\"><arg name=\"label\" type=\"s\"/><arg name=\"guide\" "
                   "type=\"s\"/></signal>"
                   "</interface>");
}

// Written out by hand, unlike the item's description; it has to be kept in step with the property
// map in handle_menu and with the methods it answers.
QString StatusNotifier::Impl::MenuObject::introspect(const QString&) const {
  return QStringLiteral(
      "<interface name=\"com.canonical.dbusmenu\">"
      "<property name=\"Version\" type=\"u\" access=\"read\"/>"
      "<property name=\"TextDirection\" type=\"s\" access=\"read\"/>"
      "<property name=\"Status\" type=\"s\" access=\"read\"/>"
      "<property name=\"IconThemePath\" type=\"as\" access=\"read\"/>"
      "<method name=\"GetLayout\"><arg type=\"i\" name=\"parentId\" direction=\"in\"/>"
      "<arg type=\"i\" name=\"recursionDepth\" direction=\"in\"/>"
      "<arg type=\"as\" name=\"propertyNames\" direction=\"in\"/>"
      "<arg type=\"u\" name=\"revision\" direction=\"out\"/>"
      "<arg type=\"(ia{sv}av)\" name=\"layout\" direction=\"out\"/></method>"
      "<method name=\"GetGroupProperties\"><arg type=\"ai\" name=\"ids\" direction=\"in\"/>"
      "<arg type=\"as\" name=\"propertyNames\" direction=\"in\"/>"
      "<arg type=\"a(ia{sv})\" name=\"properties\" direction=\"out\"/></method>"
      "<method name=\"GetProperty\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
      "<arg type=\"s\" name=\"name\" direction=\"in\"/><arg type=\"v\" name=\"value\" "
      "direction=\"out\"/></method>"
      "<method name=\"Event\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
      "<arg type=\"s\" name=\"eventId\" direction=\"in\"/><arg type=\"v\" name=\"data\" direction=\"in\"/>"
      "<arg type=\"u\" name=\"timestamp\" direction=\"in\"/></method>"
      "<method name=\"EventGroup\"><arg type=\"a(isvu)\" name=\"events\" direction=\"in\"/>"
      "<arg type=\"ai\" name=\"idErrors\" direction=\"out\"/></method>"
      "<method name=\"AboutToShow\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
      "<arg type=\"b\" name=\"needUpdate\" direction=\"out\"/></method>"
      "<method name=\"AboutToShowGroup\"><arg type=\"ai\" name=\"ids\" direction=\"in\"/>"
      "<arg type=\"ai\" name=\"updatesNeeded\" direction=\"out\"/>"
      "<arg type=\"ai\" name=\"idErrors\" direction=\"out\"/></method>"
      "<signal name=\"ItemsPropertiesUpdated\"><arg type=\"a(ia{sv})\" name=\"updatedProps\"/>"
      "<arg type=\"a(ias)\" name=\"removedProps\"/></signal>"
      "<signal name=\"LayoutUpdated\"><arg type=\"u\" name=\"revision\"/><arg type=\"i\" "
      "name=\"parent\"/></signal>"
      "</interface>");
}

StatusNotifier::StatusNotifier(QDBusConnection bus, QMenu* menu, std::function<void()> activate, Look look)
    : impl_(std::make_unique<Impl>(std::move(bus), menu, std::move(activate), std::move(look))) {
  // Runs before anything is exported, since replies and signals marshal the custom structures.
  register_types();
  Impl& impl = *impl_;
  impl.item_object = std::make_unique<Impl::ItemObject>(impl);
  impl.menu_object = std::make_unique<Impl::MenuObject>(impl);
  // Ids are fixed here by position, so actions added, removed or reordered later are not tracked
  // or renumbered. Using menu_object as the context drops these connections when it is destroyed.
  const auto actions = menu->actions();
  for (qsizetype i = 0; i < actions.size(); ++i)
    QObject::connect(actions[i], &QAction::changed, impl.menu_object.get(),
                     [&impl, id = int(i + 1)] { impl.entry_changed(id); });

  // The item goes by its connection's unique name (the connection is the item's own), which leaves the
  // bus exactly once, when the connection closes. A well-known name of its own as well would vanish in
  // the same instant at exit, and GNOME's AppIndicator extension then trips over the item's second
  // departure ("this._proxy is undefined").
  impl.service = impl.bus.baseService();
  // Both paths dispatch to Impl through the virtual objects, which live exactly as long as impl_.
  impl.bus.registerVirtualObject(QLatin1String(ITEM_PATH), impl.item_object.get());
  impl.bus.registerVirtualObject(QLatin1String(MENU_PATH), impl.menu_object.get());

  // Never wait on the watcher: the UI thread must not block on another process.
  QDBusMessage call = QDBusMessage::createMethodCall(
      QLatin1String(WATCHER_SERVICE), QStringLiteral("/StatusNotifierWatcher"),
      QLatin1String(WATCHER_SERVICE), QStringLiteral("RegisterStatusNotifierItem"));
  // Registers by unique name, in line with the comment above.
  call << impl.service;
  // Using asyncCall keeps the constructor from waiting; the outcome arrives later through
  // finished.
  impl.registration = std::make_unique<QDBusPendingCallWatcher>(impl.bus.asyncCall(call));
  QObject::connect(impl.registration.get(), &QDBusPendingCallWatcher::finished, impl.item_object.get(),
                   [&impl](QDBusPendingCallWatcher* done) { impl.registered = !done->isError(); });
}

StatusNotifier::~StatusNotifier() {
  // Dropping the watcher first means a late registration reply no longer reaches the lambda that
  // writes into impl.
  impl_->registration.reset();
  // The objects are unregistered before impl_ and its virtual objects are destroyed after this
  // body, so the bus stops dispatching to them first.
  impl_->bus.unregisterObject(QLatin1String(ITEM_PATH));
  impl_->bus.unregisterObject(QLatin1String(MENU_PATH));
}

void StatusNotifier::set_icon(const QImage& icon) {
  // An equal image sends nothing, so repeated updates with the same icon cost no host round trip.
  if (icon == impl_->look.icon)
    return;
  impl_->look.icon = icon;
  impl_->emit_signal(ITEM_PATH, ITEM_IFACE, "NewIcon");
}

// Sends NewIcon without changing Look; hosts then fetch the same icon properties again.
void StatusNotifier::redraw_icon() {
  impl_->emit_signal(ITEM_PATH, ITEM_IFACE, "NewIcon");
}

void StatusNotifier::set_tooltip(const QString& tooltip) {
  if (tooltip == impl_->look.tooltip)
    return;
  impl_->look.tooltip = tooltip;
  impl_->emit_signal(ITEM_PATH, ITEM_IFACE, "NewToolTip");
}

// The signal carries the label, or an empty string when there is none, together with the fixed
// width guide.
void StatusNotifier::set_label(const std::optional<QString>& label) {
  if (label == impl_->look.label)
    return;
  impl_->look.label = label;
  impl_->emit_signal(ITEM_PATH, ITEM_IFACE, "XAyatanaNewLabel",
                     {label.value_or(QString()), QLatin1String(LABEL_GUIDE)});
}

// Stays false until the watcher's reply comes back through the event loop.
bool StatusNotifier::registered() const {
  return impl_->registered;
}

}  // namespace kelozarne::tray::native
