// The status-bar menu as the tray draws it on a real X server: texts read as they are written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QImage>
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

// How wide `text` is in ink when drawn plainly in the menu's font.
int ink_width(const QString& text) {
  QFont font = QApplication::font("QMenu");
  QImage image(2000, 60, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(10, 40, text);
  }
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      pixels.push_back(image.pixel(x, y) & 0xFFFFFF);
  auto extent = ink_extent(pixels, image.width());
  return extent ? extent->second - extent->first + 1 : 0;
}

TEST(TrayMenuAsDrawn, AnAmpersandInACompanyNameIsShownAsWritten) {
  TrayHost host;
  ASSERT_TRUE(host.wait_ready()) << "trayer did not take the tray selection";
  ui::App app;
  auto [tx, rx] = ui::channel<Command>();
  auto tray = Tray::create(std::move(tx));
  ASSERT_TRUE(tray) << tray.error().text();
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

}  // namespace
}  // namespace kelozarne::tray
