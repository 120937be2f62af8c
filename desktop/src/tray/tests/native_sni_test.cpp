// The status-bar item where a StatusNotifierWatcher runs, seen through a watcher and host double on a
// private session bus, as a panel sees it.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QXmlStreamReader>
#include <QtEndian>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "assets/assets.hpp"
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

// The icon's pixels as the host reads them: the one ARGB32 image offered.
QImage icon_image(const QVariantMap& properties) {
  auto icons = read_pixmaps(properties.value("IconPixmap").value<QDBusArgument>());
  if (icons.size() != 1)
    return {};
  auto& [w, h, bytes] = icons[0];
  if (bytes.size() != qsizetype(w) * h * 4)
    return {};
  QImage image(w, h, QImage::Format_ARGB32);
  const auto* big_endian = reinterpret_cast<const quint32*>(bytes.constData());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixel(x, y, qFromBigEndian(big_endian[y * w + x]));
  return image;
}

// How many pixels of `image`, drawn on a panel of grey `panel`, stand out from it at least 3:1.
int pixels_standing_out(const QImage& image, int panel) {
  const double panel_luminance = testing::luminance(qRgb(panel, panel, panel));
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      const double a = qAlpha(p) / 255.0;
      auto over = [&](int c) { return int(std::lround(c * a + panel * (1 - a))); };
      const double l = testing::luminance(qRgb(over(qRed(p)), over(qGreen(p)), over(qBlue(p))));
      count += (std::max(l, panel_luminance) + 0.05) / (std::min(l, panel_luminance) + 0.05) >= 3;
    }
  return count;
}

QByteArray bundled_svg() {
  auto bytes = assets::tray_icon_svg();
  return {reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())};
}

QString icon_file(const QString& folder, const QString& name) {
  return folder + "/icons/hicolor/scalable/apps/" + name + ".svg";
}

void write(const QString& path, const QByteArray& bytes) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path())) << path.toStdString();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) << path.toStdString();
}

std::optional<std::string> read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? std::optional(file.readAll().toStdString()) : std::nullopt;
}

// The ToolTip's title and text.
std::pair<QString, QString> tooltip_of(const QVariantMap& properties) {
  const QDBusArgument arg = properties.value("ToolTip").value<QDBusArgument>();
  QString icon_name, title, text;
  arg.beginStructure();
  arg >> icon_name;
  (void)read_pixmaps(arg);
  arg >> title >> text;
  arg.endStructure();
  return {title, text};
}

// What a host that reads `markup` as markup shows: Pango's markup is a form of XML, and hosts that read
// HTML take the same entities. None when it is not well-formed, where Waybar shows an empty tooltip.
std::optional<std::string> shown_as_markup(const QString& markup) {
  QXmlStreamReader xml(QStringLiteral("<markup>") + markup + QStringLiteral("</markup>"));
  QString shown;
  while (!xml.atEnd())
    if (xml.readNext() == QXmlStreamReader::Characters)
      shown += xml.text();
  if (xml.hasError())
    return std::nullopt;
  return shown.toStdString();
}

// The D-Bus type of a property's value as a host receives it.
std::string signature_of(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<QDBusArgument>())
    return value.value<QDBusArgument>().currentSignature().toStdString();
  return QDBusMetaType::typeToSignature(value.metaType());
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

TEST_F(StatusNotifierTest, TheItemDescribesItselfAndItsMenu) {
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

  EXPECT_EQ(tooltip_of(p).first, "KeloZarne");
  EXPECT_EQ(tooltip_of(p).second, "");

  EXPECT_EQ(host_->menu(), menu_of("Starting…", "Clock in", false));
}

// Panels are dark or light whatever the application's colours. Hosts that colour an icon for their
// panel find it by name in the icon theme; those that draw pixels get a shape with a rim of the other
// shade, which stands out from a black and from a white panel alike.
TEST_F(StatusNotifierTest, TheIconIsNamedInTheIconThemeAndItsPixelsReadOnAnyPanel) {
  QVariantMap p = host_->properties();
  const QString name = p.value("IconName").toString();
  ASSERT_FALSE(name.isEmpty()) << "no icon name: every host draws the pixels as they are";
  EXPECT_TRUE(name.endsWith("-symbolic")) << "GTK hosts colour only icons named so";
  EXPECT_EQ(p.value("IconThemePath").toString(), "")
      << "Plasma colours an icon from the item's own folder in the application's colours";
  // Where hosts find a hicolor icon: the user's data folder comes first.
  EXPECT_EQ(read(icon_file(host_->data_home(), name)), bundled_svg().toStdString());
  EXPECT_TRUE(bundled_svg().contains("class=\"ColorScheme-Text\"")) << "Plasma colours only this class";

  // The colour scheme here is light: a dark shape on a light rim.
  QImage image = icon_image(p);
  ASSERT_EQ(image.size(), QSize(44, 44));
  EXPECT_GT(pixels_standing_out(image, 0), 300) << "on a black panel";
  EXPECT_GT(pixels_standing_out(image, 255), 300) << "on a white panel";
  const QRgb hand = image.pixel(21, 15);  // the hour hand
  EXPECT_LT(qGray(hand), 64);

  // A dark colour scheme brings the light shape on a dark rim.
  const QPalette light_scheme = QGuiApplication::palette();
  QPalette dark_scheme = light_scheme;
  dark_scheme.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
  QGuiApplication::setPalette(dark_scheme);
  const bool told = app_.run_until([&] { return !host_->signals_named("NewIcon").empty(); }, 5s);
  image = icon_image(host_->properties());
  QGuiApplication::setPalette(light_scheme);
  ASSERT_TRUE(told) << "the host was not told of the new icon";
  EXPECT_GT(qGray(image.pixel(21, 15)), 192);
  EXPECT_GT(pixels_standing_out(image, 0), 300) << "on a black panel";
  EXPECT_GT(pixels_standing_out(image, 255), 300) << "on a white panel";
}

// Plasma colours the named icon for its panel as it draws it, and draws it again only for a new icon:
// when KDE announces a switch of the desktop's theme, the item says that its icon is new.
TEST_F(StatusNotifierTest, ASwitchOfTheDesktopsThemeHasTheHostDrawTheIconAgain) {
  QDBusMessage announced =
      QDBusMessage::createSignal("/KGlobalSettings", "org.kde.KGlobalSettings", "notifyChange");
  announced << 0 << 0;
  ASSERT_TRUE(QDBusConnection::sessionBus().send(announced));
  EXPECT_TRUE(app_.run_until([&] { return !host_->signals_named("NewIcon").empty(); }, 10s));
}

// The user's data folder comes first when hosts look up an icon; the item writes its own there when
// none is installed or an older one comes first, and keeps to the pixels when it cannot.
TEST(StatusNotifierIconTheme, TheItemUsesAnInstalledIconOrPutsItsOwnFirst) {
  struct Case {
    const char* name;
    std::function<void(const testing::StatusNotifierHost&)> before;
    bool named;
    std::optional<std::string> in_home;  // the user's copy afterwards
  } cases[] = {
      {"none installed", [](const testing::StatusNotifierHost&) {}, true, bundled_svg().toStdString()},
      {"installed for every user",
       [](const testing::StatusNotifierHost& h) {
         write(icon_file(h.data_dir(), "kelozarne-tray-symbolic"), bundled_svg());
       },
       true, std::nullopt},
      {"an older copy in the user's folder",
       [](const testing::StatusNotifierHost& h) {
         write(icon_file(h.data_home(), "kelozarne-tray-symbolic"), "<svg/>");
       },
       true, bundled_svg().toStdString()},
      {"the user's folder cannot be made",
       [](const testing::StatusNotifierHost& h) { write(h.data_home() + "/icons", "a file, not a folder"); },
       false, std::nullopt},
  };
  for (const auto& c : cases) {
    ui::App app;
    testing::StatusNotifierHost host(app);
    c.before(host);
    host.start_watcher();
    auto [tx, rx] = ui::channel<Command>();
    auto tray = Tray::create(std::move(tx));
    ASSERT_TRUE(tray) << tray.error().text();
    ASSERT_TRUE(host.wait_for_item()) << c.name;
    QVariantMap p = host.properties();
    EXPECT_EQ(p.value("IconName").toString().isEmpty(), !c.named) << c.name;
    EXPECT_EQ(read(icon_file(host.data_home(), "kelozarne-tray-symbolic")), c.in_home) << c.name;
    EXPECT_EQ(icon_image(p).size(), QSize(44, 44)) << c.name << ": the pixels go along";
  }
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

// Hosts read the tooltip's text as markup (Pango or HTML; an empty box in Waybar when it is not
// well-formed), its title as plain text (Xfce, Plasma) or as markup (Waybar, LXQt): every status must
// reach them all as written.
TEST_F(StatusNotifierTest, TheTooltipShowsEveryCompanyNameAsWritten) {
  struct Case {
    std::string status, title, text;  // the text as a host that reads markup shows it
  } cases[] = {
      // Nothing that markup reads: the whole tooltip is the title, as every host shows it.
      {"On the clock · Acme's \"Best\" · 1h 05m", "KeloZarne · On the clock · Acme's \"Best\" · 1h 05m", ""},
      {"On the clock · Smith & Sons_Bakery <b>x</b> · 1h 05m", "KeloZarne",
       "On the clock · Smith & Sons_Bakery <b>x</b> · 1h 05m"},
  };
  for (const auto& c : cases) {
    tray_->update({c.status, "1:05", CLOCK_OUT, true});
    const auto [title, text] = tooltip_of(host_->properties());
    EXPECT_EQ(title.toStdString(), c.title);
    EXPECT_EQ(shown_as_markup(title), c.title) << "a host that reads the title as markup";
    EXPECT_EQ(shown_as_markup(text), c.text) << text.toStdString();
  }
}

// A host may learn the item's properties from the item's description: each one that GetAll returns is
// described there, with the type it has.
TEST_F(StatusNotifierTest, TheDescriptionNamesEachPropertyWithItsType) {
  std::map<std::string, std::string> described, returned;
  const QString xml_text = host_->introspect("/StatusNotifierItem");
  QXmlStreamReader xml(xml_text);
  bool in_item = false;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement)
      continue;
    const auto attributes = xml.attributes();
    if (xml.name() == QLatin1String("interface"))
      in_item = attributes.value("name") == QLatin1String("org.kde.StatusNotifierItem");
    else if (in_item && xml.name() == QLatin1String("property"))
      described[attributes.value("name").toString().toStdString()] =
          attributes.value("type").toString().toStdString();
  }
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString() << "\n" << xml_text.toStdString();
  const QVariantMap p = host_->properties();
  for (auto it = p.begin(); it != p.end(); ++it)
    returned[it.key().toStdString()] = signature_of(it.value());
  ASSERT_FALSE(returned.empty());
  EXPECT_EQ(described, returned);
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
