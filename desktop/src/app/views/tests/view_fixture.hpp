#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/views/palette.hpp"
#include "app/views/window.hpp"
#include "assets/assets.hpp"
#include "input/text_input.hpp"
#include "pixels.hpp"
#include "tests/fixture.hpp"
#include "ui/testing.hpp"
#include "ui/window.hpp"

// The controller on the service double, shown in its real window with the bundled fonts.
namespace kelozarne::app::views_testing {

using namespace testing;

class ViewTest : public testing::AppTest {
 protected:
  std::vector<std::string> opened_urls;

  ViewTest() {
    EXPECT_TRUE(
        app.text_system()
            .add_fonts({kelozarne::assets::plex_sans_regular(), kelozarne::assets::plex_sans_semibold()})
            .has_value());
    app.set_url_opener([this](std::string_view url) { opened_urls.emplace_back(url); });
  }

  // Shows the controller's window and draws its first frame.
  ui::Window& show(const ui::Entity<TrackerApp>& tracker) {
    show_window(tracker, app);
    ui::Window& w = window(tracker);
    w.draw();
    return w;
  }

  // Another window of `size` on the same controller, with its first frame drawn.
  ui::Window& open_another(const ui::Entity<TrackerApp>& tracker, ui::Size size) {
    ui::WindowOptions options;
    options.size = size;
    auto handle = app.open_window(options, tracker);
    EXPECT_TRUE(handle);
    ui::Window* found = nullptr;
    (void)handle->update([&](ui::Window& w, ui::App&) { found = &w; });
    found->draw();
    return *found;
  }

  ui::Window& window(const ui::Entity<TrackerApp>& tracker) {
    ui::Window* found = nullptr;
    EXPECT_TRUE(read(tracker).window.has_value());
    (void)read(tracker).window->update([&](ui::Window& w, ui::App&) { found = &w; });
    EXPECT_NE(found, nullptr);
    return *found;
  }

  // Changes the controller's fields as an operation would, then draws the frame that follows.
  template <class F>
  void set(const ui::Entity<TrackerApp>& tracker, F&& fn) {
    update(tracker, [&](TrackerApp& t, TrackerApp::Cx& cx) {
      fn(t);
      cx.notify();
    });
    window(tracker).draw();
  }

  static std::vector<std::string> texts(const ui::Window& w) {
    std::vector<std::string> out;
    w.for_each_text([&](const std::string& t, const ui::Bounds&) { out.push_back(t); });
    return out;
  }

  static bool shows(const ui::Window& w, const std::string& text) {
    bool seen = false;
    w.for_each_text([&](const std::string& t, const ui::Bounds&) { seen = seen || t == text; });
    return seen;
  }

  static ui::Bounds bounds(const ui::Window& w, const ui::ElementId& id) {
    return w.bounds_of(id).value_or(ui::Bounds{{-1, -1}, {0, 0}});
  }

  // Whether a text is drawn mostly in `color`: some of its pixels are that colour.
  static bool drawn_in(const ui::Window& w, const std::string& text, ui::Color color) {
    return views_test::count_close(w.snapshot(), views_test::text_bounds(w, text), color, 12) > 4;
  }
};

}  // namespace kelozarne::app::views_testing
