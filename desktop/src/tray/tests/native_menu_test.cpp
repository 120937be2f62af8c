// The status-bar menu and tooltip as the tray draws them on a real X server: texts read as they are
// written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "tray/tests/tray_host.hpp"
#include "tray/tray.hpp"
#include "ui/app.hpp"

namespace kelozarne::tray {
namespace {

using namespace std::chrono_literals;
using namespace testing;

// Left and right ends of the ink in a block of pixels (0xRRGGBB, rows of `width`): the pixels that
// differ clearly from the background (the most common colour), away from the block's edges, where a
// menu draws its frame.
std::optional<std::pair<int, int>> ink_extent(const std::vector<std::uint32_t>& pixels, int width) {
  const int edge = 3;
  int height = static_cast<int>(pixels.size()) / width;
  std::map<std::uint32_t, int> counts;
  for (auto p : pixels)
    ++counts[p];
  double background = luminance(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                                  return a.second < b.second;
                                })->first);
  std::optional<std::pair<int, int>> extent;
  for (int y = edge; y < height - edge; ++y)
    for (int x = edge; x < width - edge; ++x)
      if (std::abs(luminance(pixels[static_cast<std::size_t>(y * width + x)]) - background) > 0.15) {
        if (!extent)
          extent = {x, x};
        extent->first = std::min(extent->first, x);
        extent->second = std::max(extent->second, x);
      }
  return extent;
}

// Width of the ink in an image, 0 without any.
int ink_width(const QImage& drawn) {
  const QImage image = drawn.convertToFormat(QImage::Format_RGB32);
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      pixels.push_back(image.pixel(x, y) & 0xFFFFFF);
  auto extent = ink_extent(pixels, image.width());
  return extent ? extent->second - extent->first + 1 : 0;
}

// How wide `text` is in ink when drawn plainly in the font of `widget_class` (the menu's by default).
int ink_width(const QString& text, const char* widget_class = "QMenu") {
  QFont font = QApplication::font(widget_class);
  QImage image(2000, 60, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(10, 40, text);
  }
  return ink_width(image);
}

// The item in a real XEmbed host.
class TrayAsDrawn : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.wait_ready()) << "trayer did not take the tray selection";
    auto [tx, rx] = ui::channel<Command>();
    auto created = Tray::create(std::move(tx));
    ASSERT_TRUE(created) << created.error().text();
    tray.emplace(std::move(*created));
  }

  TrayHost host_;
  ui::App app;
  std::optional<Tray> tray;
};

TEST_F(TrayAsDrawn, AnAmpersandInACompanyNameIsShownInTheMenuAsWritten) {
  const std::string status = "On the clock · Smith & Sons · 1h 05m";
  tray->update({status, "1:05", CLOCK_OUT, true});

  auto row = open_menu(app, *tray, status);
  ASSERT_TRUE(row) << "the context menu did not open";
  // As a mnemonic the "&" would vanish and underline the space after it: the line would be one glyph
  // narrower.
  const int expected = ink_width(QString::fromStdString(status));
  const int without = ink_width(QString::fromStdString("On the clock · Smith  Sons · 1h 05m"));
  ASSERT_GT(expected - without, 3) << "the font cannot tell the two apart";
  int drawn = 0;
  app.run_until(
      [&] {
        auto extent = ink_extent(screen_pixels(*row), (*row)[2]);
        drawn = extent ? extent->second - extent->first + 1 : 0;
        return std::abs(drawn - expected) <= 1;
      },
      10s);
  EXPECT_NEAR(drawn, expected, 1) << "a line without the \"&\" is " << without << " px wide";
}

// The tooltip on show, if any.
QLabel* shown_tooltip() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->inherits("QTipLabel") && w->isVisible())
      return qobject_cast<QLabel*>(w);
  return nullptr;
}

// Qt's tooltip reads a text that looks like markup as rich text: a company's name with tags in it would
// lose them and turn bold.
TEST_F(TrayAsDrawn, AMarkupLikeCompanyNameIsShownInTheTooltipAsWritten) {
  tray->update({"On the clock · Smith & Sons_Bakery <b>x</b> · 1h 05m", "1:05", CLOCK_OUT, true});

  auto icon = placed_icon(app, *tray);
  ASSERT_TRUE(icon) << "the tray host never placed the icon";
  // The pointer resting on the icon: Qt asks the icon's window for its tooltip (after a delay, and only
  // while Qt takes the window for active, which on a bare X server depends on timing).
  // The icon's place can be known before the server finds its window there: ask until it does.
  QWidget* window = nullptr;
  app.run_until(
      [&] {
        return (window = QApplication::widgetAt((*icon)[0] + (*icon)[2] / 2, (*icon)[1] + (*icon)[3] / 2)) !=
               nullptr;
      },
      5s);
  ASSERT_TRUE(window) << "no window of ours under the icon";
  const QPoint local(window->width() / 2, window->height() / 2);
  QHelpEvent rest(QEvent::ToolTip, local, window->mapToGlobal(local));
  QApplication::sendEvent(window, &rest);
  QLabel* tip = nullptr;
  app.run_until([&] { return (tip = shown_tooltip()) != nullptr; }, 5s);
  ASSERT_TRUE(tip) << "no tooltip came up over the icon";
  const int expected =
      ink_width(QString::fromStdString("KeloZarne · On the clock · Smith & Sons_Bakery <b>x</b> · 1h 05m"),
                "QTipLabel");
  const int as_markup = ink_width(
      QString::fromStdString("KeloZarne · On the clock · Smith & Sons_Bakery x · 1h 05m"), "QTipLabel");
  ASSERT_GT(expected - as_markup, 10) << "the font cannot tell the two apart";
  EXPECT_NEAR(ink_width(tip->grab().toImage()), expected, 3)
      << "read as markup it would be about " << as_markup << " px wide, or narrower where Qt wraps it";
}

}  // namespace
}  // namespace kelozarne::tray
