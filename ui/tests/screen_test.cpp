// On a real X server: what the window draws reaches the screen, the whole window when it is first shown
// and only the changed area on a later frame, to the pixel.
#include <QtGui/qguiapplication_platform.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fonts.hpp"
#include "scene.hpp"

namespace {

using namespace ui;
using namespace std::chrono_literals;

// The window's pixels as the X server holds them (0xRRGGBB), read on the application's own connection,
// so after everything it sent before.
std::optional<std::vector<std::uint32_t>> on_screen(xcb_window_t window, int width, int height) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11)
    return std::nullopt;
  xcb_connection_t* c = x11->connection();
  auto cookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, static_cast<std::uint16_t>(width),
                              static_cast<std::uint16_t>(height), ~0u);
  xcb_get_image_reply_t* reply = xcb_get_image_reply(c, cookie, nullptr);
  if (!reply)
    return std::nullopt;
  const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply));
  std::vector<std::uint32_t> pixels(data, data + xcb_get_image_data_length(reply) / 4);
  std::free(reply);
  for (auto& p : pixels)
    p &= 0xffffffu;
  return pixels;
}

std::vector<std::uint32_t> drawn(const Image& image) {
  std::vector<std::uint32_t> pixels = image.pixels;
  for (auto& p : pixels)
    p &= 0xffffffu;
  return pixels;
}

xcb_window_t native_window(const std::string& title) {
  for (QWindow* w : QGuiApplication::allWindows()) {
    if (w->title() == QString::fromStdString(title) && w->isExposed())
      return static_cast<xcb_window_t>(w->winId());
  }
  return 0;
}

TEST(Screen, ShowsWhatTheWindowDrewWholeAndThenTheChangedAreaOnly) {
  App app;
  ASSERT_TRUE(ui_test::load_plex(app));
  ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"));
  int seconds = 5;
  // A timer amid boxes of other colours, away from the window's edges: a later frame changes its digits.
  ui_test::SceneWindow scene(
      app,
      [&](Window&, Context<ui_test::Scene>&) {
        return div()
            .size_full()
            .bg(rgb(0x1D6B4F))
            .p(px(37))
            .child(div()
                       .p(px(11))
                       .rounded(px(12))
                       .bg(rgb(0xFFFFFF))
                       .child(div()
                                  .font_family("IBM Plex Sans")
                                  .text_size(px(44))
                                  .text_color(rgb(0x17201B))
                                  .child("0:00:" + std::string(seconds < 10 ? "0" : "") +
                                         std::to_string(seconds))));
      },
      {320, 200});
  scene.window().activate();
  const Image first = scene.window().snapshot();
  xcb_window_t window = 0;
  std::optional<std::vector<std::uint32_t>> pixels;
  const auto shows = [&](const Image& image) {
    window = window ? window : native_window("test");
    if (window)
      pixels = on_screen(window, image.width, image.height);
    return pixels && *pixels == drawn(image);
  };
  EXPECT_TRUE(app.run_until([&] { return shows(first); }, 20s)) << "the first frame never reached the screen";

  seconds = 6;
  scene.scene().update(app, [](ui_test::Scene&, Context<ui_test::Scene>& cx) { cx.notify(); });
  scene.window().draw();
  const Image second = scene.window().snapshot();
  ASSERT_NE(drawn(second), drawn(first));
  EXPECT_TRUE(shows(second)) << "the changed area is not on the screen where the window drew it";
}

}  // namespace
