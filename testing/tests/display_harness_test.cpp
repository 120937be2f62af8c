// The display harness must give a test a private X server whose RandR monitors a test can define,
// because the screen capture tests place known colours on known monitors.
#include <gtest/gtest.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

TEST(DisplayHarness, GivesAPrivateServerWithDefinableMonitors) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  ASSERT_EQ(std::system("xrandr --setmonitor Left 1920/508x1080/286+0+0 screen >/dev/null 2>&1 && "
                        "xrandr --setmonitor Right 1920/508x1080/286+1920+0 none >/dev/null 2>&1"),
            0);

  int screen_number = 0;
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> conn(xcb_connect(nullptr, &screen_number),
                                                                      xcb_disconnect);
  ASSERT_EQ(xcb_connection_has_error(conn.get()), 0);
  const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(conn.get())).data;
  EXPECT_EQ(screen->width_in_pixels, 3840);
  EXPECT_EQ(screen->height_in_pixels, 1080);

  auto* reply = xcb_randr_get_monitors_reply(conn.get(), xcb_randr_get_monitors(conn.get(), screen->root, 1), nullptr);
  ASSERT_NE(reply, nullptr);
  std::vector<std::pair<int, int>> origins;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem; xcb_randr_monitor_info_next(&it)) {
    origins.emplace_back(it.data->x, it.data->width);
  }
  std::free(reply);
  EXPECT_EQ(origins, (std::vector<std::pair<int, int>>{{0, 1920}, {1920, 1920}}));
}

}  // namespace
