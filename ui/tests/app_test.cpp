/*
 * Tests for the App's entity store, windows and application-level services, each test building its
 * own App. Entities are made with new_entity, changed through update with a Context and read back
 * with read; weak handles, deferred calls, globals and notify are all checked through those calls.
 * Window tests open windows either through open_window or through the scene helper, then inspect
 * them through Qt's list of top-level windows and its event dispatcher. The remaining tests cover
 * reopen handling, URL opening, the clipboard and the run/quit loop.
 */
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <string>
#include <vector>

#include "scene.hpp"

namespace {

using namespace ui;
using namespace std::chrono_literals;

// A view entity whose render shows its value as the text of one element with id "count"; tests
// read the drawn text to see which value a render used.
struct Counter {
  int value = 0;
  AnyElement render(Window&, Context<Counter>&) { return div().id("count").child(std::to_string(value)); }
};

// Before the strong handle is dropped, an update through the weak handle changes the shared value
// (3 becomes 4). Assigning an empty handle to the only strong one must make upgrade fail and make
// update return false without running its callback.
TEST(Entities, WeakHandleGivesNothingOnceTheEntityIsGone) {
  App app;
  auto strong = app.new_entity<Counter>([](Context<Counter>&) { return Counter{3}; });
  WeakEntity<Counter> weak = strong.downgrade();
  ASSERT_TRUE(weak.upgrade());
  EXPECT_TRUE(weak.update(app, [](Counter& c, Context<Counter>&) { ++c.value; }));
  EXPECT_EQ(strong.read(app).value, 4);

  strong = {};
  EXPECT_FALSE(weak.upgrade());
  EXPECT_FALSE(
      weak.update(app, [](Counter&, Context<Counter>&) { ADD_FAILURE() << "ran on a dropped entity"; }));
}

// The deferred call is queued during e's update, and the nested update of other ends before e's
// body does; the log order "update body" then "deferred" shows deferral waits for the outermost
// update, not the innermost.
TEST(Entities, DeferredCallsRunWhenTheOutermostUpdateEnds) {
  App app;
  auto e = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
  auto other = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
  std::vector<std::string> log;
  e.update(app, [&](Counter&, Context<Counter>& cx) {
    cx.defer([&](App&) { log.push_back("deferred"); });
    other.update(app, [&](Counter&, Context<Counter>&) {});  // a nested update ends first: nothing runs yet
    log.push_back("update body");
  });
  // A deferred call may itself update the entity: it runs outside the first update.
  e.update(app, [&](Counter&, Context<Counter>& cx) {
    // Updating e from within its own deferred call would re-enter e if deferred calls ran inside
    // the update; reaching the value 7 shows it ran afterwards.
    cx.defer([&](App& a) { e.update(a, [&](Counter& c, Context<Counter>&) { c.value = 7; }); });
  });
  EXPECT_EQ(log, (std::vector<std::string>{"update body", "deferred"}));
  EXPECT_EQ(e.read(app).value, 7);
}

// try_global gives null before any value is set. A second set_global of the same type keeps a
// single value, the last one: "b" replaces "a".
TEST(Entities, GlobalsAreOnePerType) {
  App app;
  struct Setting {
    std::string name;
  };
  EXPECT_EQ(app.try_global<Setting>(), nullptr);
  app.set_global(Setting{"a"});
  app.set_global(Setting{"b"});
  EXPECT_EQ(app.global<Setting>().name, "b");
}

// The scene renders once when first run. A notify on an entity the scene does not show must add no
// render, while three notifies on the shown entity within one turn add exactly one render, and
// that render shows the last value, 3.
TEST(Entities, NotifyRedrawsOnlyWindowsShowingTheEntityOncePerTurn) {
  App app;
  auto shown = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
  auto other = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
  ui_test::SceneWindow scene(app, [&](Window&, Context<ui_test::Scene>&) { return div().child(shown); });
  app.run_until_idle();
  int before = scene.scene().read(app).renders;

  other.update(app, [](Counter& c, Context<Counter>& cx) {
    c.value = 1;
    cx.notify();
  });
  app.run_until_idle();
  EXPECT_EQ(scene.scene().read(app).renders, before);

  for (int i = 0; i < 3; ++i) {
    shown.update(app, [](Counter& c, Context<Counter>& cx) {
      ++c.value;
      cx.notify();
    });
  }
  app.run_until_idle();
  EXPECT_EQ(scene.scene().read(app).renders, before + 1);
  std::vector<std::string> texts;
  scene.window().for_each_text([&](const std::string& t, const Bounds&) { texts.push_back(t); });
  EXPECT_EQ(texts, std::vector<std::string>{"3"});
}

// The one-second ticker changes a view on a timer's turn; its frame must not cost the loop a turn (a poll)
// of its own.
TEST(Entities, AFrameAskedForInATurnIsDrawnBeforeTheLoopWaits) {
  App app;
  auto shown = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
  ui_test::SceneWindow scene(app, [&](Window&, Context<ui_test::Scene>&) { return div().child(shown); });
  app.run_until_idle();
  // What the window shows each time the loop is about to wait; connected after the app's own handler.
  std::vector<std::string> shown_when_waiting;
  QObject watch;
  // aboutToBlock fires each time the dispatcher is about to wait, so every entry records what had
  // been drawn by then.
  QObject::connect(QCoreApplication::eventDispatcher(), &QAbstractEventDispatcher::aboutToBlock, &watch, [&] {
    std::string text;
    scene.window().for_each_text([&](const std::string& t, const Bounds&) { text += t; });
    shown_when_waiting.push_back(text);
  });
  // The update runs inside a timer's turn, like the ticker's; the loop below keeps turning until
  // it has.
  QTimer::singleShot(0, &watch, [&] {
    shown.update(app, [](Counter& c, Context<Counter>& cx) {
      c.value = 5;
      cx.notify();
    });
  });
  while (shown.read(app).value != 5)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // waits is the index of the first wait after the value became 5; the 1 ms timer makes the next
  // processEvents block once and then wake, so that entry is recorded and must already read "5".
  const std::size_t waits = shown_when_waiting.size();
  QTimer wake;  // ends the wait
  wake.start(1);
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  ASSERT_GT(shown_when_waiting.size(), waits);
  EXPECT_EQ(shown_when_waiting[waits], "5");
}

// Removing a window runs the closed handler once, after the window has left app.windows(). The
// handle then reports closed, refuses activate, and update returns an error whose message is
// "window not found" instead of running its callback.
TEST(Windows, ClosedWindowLeavesAStaleHandleAndRunsTheClosedHandler) {
  App app;
  int closed = 0;
  app.on_window_closed([&](App& a) {
    ++closed;
    EXPECT_TRUE(a.windows().empty());
  });
  auto view = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
  WindowOptions options;
  options.size = {440, 620};
  options.min_size = Size{360, 480};
  options.title = "Title";
  auto handle = app.open_window(options, view);
  ASSERT_TRUE(handle);
  EXPECT_TRUE(handle->is_open());
  EXPECT_TRUE(handle->activate());
  // update wraps the callback's result so that a closed window can yield an error; while open, the
  // viewport equals the requested 440×620.
  auto size = handle->update([](Window& w, App&) { return w.viewport_size(); });
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, (Size{440, 620}));

  ASSERT_TRUE(handle->update([](Window& w, App&) { w.remove(); }));
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(handle->is_open());
  EXPECT_FALSE(handle->activate());
  auto stale = handle->update([](Window&, App&) { return 1; });
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().message, "window not found");
  app.run_until_idle();
}

// A window opens with what the display leaves free shared equally on both sides, to the pixel.
TEST(Windows, OpenCentredOnTheDisplay) {
  App app;
  auto view = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // The odd size checks rounding: the expected offset is the free space halved by integer
  // division, so if the available width were 1920, a 401-wide frame leaves 1519 and its left edge
  // must sit 759 in.
  for (const Size size : {Size{400, 300}, Size{401, 301}}) {
    WindowOptions options;
    options.size = size;
    options.title = "centred " + std::to_string(static_cast<int>(size.width));
    ASSERT_TRUE(app.open_window(options, view));
    const QWindow* opened = nullptr;
    // The opened window is found among Qt's top-level windows by its title, which differs for each
    // size.
    for (const QWindow* w : QGuiApplication::topLevelWindows()) {
      if (w->title().toStdString() == options.title)
        opened = w;
    }
    ASSERT_NE(opened, nullptr);
    const QRect frame = opened->geometry();
    EXPECT_EQ(frame.left() - area.left(), (area.width() - frame.width()) / 2) << options.title;
    EXPECT_EQ(frame.top() - area.top(), (area.height() - frame.height()) / 2) << options.title;
  }
}

TEST(App, ReopenCallsTheHandlerAndUrlsGoToTheOpener) {
  App app;
  int reopened = 0;
  // Calling reopen before on_reopen has set a handler must neither fail nor count.
  app.reopen();  // no handler yet: nothing happens
  app.on_reopen([&](App&) { ++reopened; });
  app.reopen();
  EXPECT_EQ(reopened, 1);

  std::vector<std::string> opened;
  // Once an opener is set, open_url hands it the URL unchanged.
  app.set_url_opener([&](std::string_view url) { opened.emplace_back(url); });
  app.open_url("https://example.test");
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.test"});
}

TEST(App, ClipboardCarriesText) {
  App app;
  // Text with a line break checks that the clipboard keeps it intact across a write and a read.
  app.write_to_clipboard(ClipboardItem::text("line one\nline two"));
  auto item = app.read_from_clipboard();
  ASSERT_TRUE(item && item->text());
  EXPECT_EQ(*item->text(), "line one\nline two");
}

TEST(App, RunCallsTheLaunchCallbackAndQuitEndsTheLoop) {
  App app;
  bool launched = false;
  // run calls the launch callback and returns once quit is called inside it; exit code 0 and
  // quit_requested confirm the loop ended through quit.
  int code = app.run([&](App& a) {
    launched = true;
    a.quit();
  });
  EXPECT_TRUE(launched);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(app.quit_requested());
}

}  // namespace
