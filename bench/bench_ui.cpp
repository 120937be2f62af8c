// One frame of a window shaped like the tracker view (about 200 elements): build, layout and paint
// together, and the layout pass alone. And a frame of a message box whose text is kilobytes to tens of
// megabytes long: the first frame of a new text, and a frame that shows the same text again.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ui/testing.hpp"
#include "ui/window.hpp"

namespace {

using namespace ui;

const Color kAccent = rgb(0x226347);
const Color kInk = rgb(0x1c3028);
const Color kMuted = rgb(0x66776d);
const Color kLine = rgb(0xdce4db);
const Color kTint = rgb(0xe8f1e8);

std::vector<std::byte> read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> c((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> b(c.size());
  for (std::size_t i = 0; i < c.size(); ++i)
    b[i] = static_cast<std::byte>(c[i]);
  return b;
}

Div eyebrow(std::string text) {
  return div().text_size(px(10)).font_weight(600).text_color(kAccent).child(std::move(text));
}

Div button(std::string id, std::string label) {
  return div()
      .id(std::move(id))
      .flex()
      .flex_row()
      .justify_center()
      .px(px(16))
      .py(px(11))
      .rounded(px(7))
      .border_1()
      .bg(kAccent)
      .border_color(kAccent)
      .text_color(white())
      .font_weight(600)
      .cursor_pointer()
      .hover(style().bg(rgb(0x174b34)))
      .child(std::move(label));
}

std::string timer_text(int seconds) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

Div panel() {
  return div().p(px(24)).rounded(px(12)).bg(white()).border_1().border_color(kLine);
}

struct TrackerLike {
  int companies = 24;
  int elapsed = 5025;  // seconds on the clock
  AnyElement render(Window&, Context<TrackerLike>&) {
    std::vector<AnyElement> rows;
    for (int i = 0; i < companies; ++i) {
      rows.push_back(
          div()
              .id("company", static_cast<unsigned>(i))
              .flex()
              .flex_row()
              .items_center()
              .justify_between()
              .px(px(14))
              .py(px(11))
              .when(i > 0, [](Div&& d) { return std::move(d).border_t(px(1)).border_color(kLine); })
              .when(i == 3, [](Div&& d) { return std::move(d).bg(kTint); })
              .cursor_pointer()
              .hover(style().bg(rgb(0xf7faf6)))
              .child(div()
                         .flex()
                         .flex_row()
                         .items_center()
                         .gap(px(10))
                         .child(div().w(px(8)).h(px(8)).rounded(px(9999)).bg(kAccent))
                         .child("Company number " + std::to_string(i)))
              .child(div().text_size(px(12)).text_color(kMuted).child("Worker")));
    }
    auto card = div()
                    .flex_1()
                    .flex()
                    .flex_col()
                    .gap(px(6))
                    .p(px(24))
                    .bg(white())
                    .rounded_tr(px(11))
                    .rounded_br(px(11))
                    .border_t(px(1))
                    .border_r(px(1))
                    .border_b(px(1))
                    .border_color(kLine)
                    .child(div()
                               .flex()
                               .flex_row()
                               .items_center()
                               .gap(px(8))
                               .child(div().w(px(8)).h(px(8)).rounded(px(9999)).bg(kAccent))
                               .child(eyebrow("ON THE CLOCK")))
                    .child(div().text_size(px(44)).font_features({{"tnum", 1}}).child(timer_text(elapsed)))
                    .child(div().text_size(px(17)).font_weight(600).child("Company number 3"))
                    .child(div()
                               .flex()
                               .flex_row()
                               .gap(px(6))
                               .text_size(px(13))
                               .text_color(kMuted)
                               .child("Today")
                               .child(div().text_color(kInk).font_weight(600).child("3h 10m"))
                               .child("· 2 breaks 0h 45m"))
                    .child(div().pt(px(10)).child(button("clock", "Clock out")));
    return div()
        .flex()
        .flex_col()
        .size_full()
        .bg(rgb(0xf4f6f3))
        .font_family("IBM Plex Sans")
        .text_size(px(15))
        .text_color(kInk)
        .child(
            div()
                .flex()
                .flex_row()
                .items_center()
                .justify_between()
                .h(px(56))
                .px(px(20))
                .bg(white())
                .border_b(px(1))
                .border_color(kLine)
                .child(div()
                           .flex()
                           .flex_row()
                           .items_center()
                           .text_size(px(21))
                           .font_weight(600)
                           .child(div().text_color(kAccent).font_weight(400).child("Kelo"))
                           .child("Zarne"))
                .child(div()
                           .flex()
                           .flex_row()
                           .items_center()
                           .gap(px(14))
                           .text_size(px(13))
                           .child(div().text_color(kMuted).child("Ada Worker"))
                           .child(div().id("sign-out").font_weight(600).cursor_pointer().child("Sign out"))))
        .child(div().id("body").flex_1().overflow_y_scroll().child(
            div().p(px(20)).max_w(px(480)).mx_auto().child(
                div()
                    .flex()
                    .flex_col()
                    .gap(px(16))
                    .child(
                        div().flex().flex_row().pl(px(4)).rounded(px(12)).bg(kAccent).child(std::move(card)))
                    .child(div()
                               .px(px(14))
                               .py(px(10))
                               .rounded(px(7))
                               .bg(kTint)
                               .text_size(px(13))
                               .text_color(kMuted)
                               .child("Your company tracks activity level while you're clocked in. Never "
                                      "keystrokes, "
                                      "apps or websites."))
                    .child(panel()
                               .flex()
                               .flex_col()
                               .gap(px(12))
                               .child(eyebrow("WERE YOU AWAY?"))
                               .child("No activity from 9:05 AM to 9:40 AM (0h 35m). Keep this time?")
                               .child(div()
                                          .flex()
                                          .flex_row()
                                          .gap(px(10))
                                          .child(button("idle-keep", "Keep it").flex_1())
                                          .child(button("idle-remove", "Remove it").flex_1())))
                    .child(div().flex().flex_row().justify_between().child(eyebrow("COMPANY")))
                    .child(div()
                               .flex()
                               .flex_col()
                               .rounded(px(10))
                               .border_1()
                               .border_color(kLine)
                               .bg(white())
                               .overflow_hidden()
                               .children(std::move(rows))))));
  }
};

struct Fixture {
  Fixture() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    app = std::make_unique<App>();
    static const auto regular = read(std::string(UI_BENCH_FONTS_DIR) + "/IBMPlexSans-Regular.ttf");
    static const auto semibold = read(std::string(UI_BENCH_FONTS_DIR) + "/IBMPlexSans-SemiBold.ttf");
    (void)app->text_system().add_fonts({regular, semibold});
    view = app->new_entity<TrackerLike>([](Context<TrackerLike>&) { return TrackerLike{}; });
    WindowOptions options;
    options.size = {440, 1400};
    handle = *app->open_window(options, view);
  }
  Window& window() {
    Window* w = nullptr;
    (void)handle.update([&](Window& win, App&) { w = &win; });
    return *w;
  }
  std::unique_ptr<App> app;
  Entity<TrackerLike> view;
  WindowHandle handle;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_TrackerFrame(benchmark::State& state) {
  Window& w = fixture().window();
  w.draw();
  for (auto _ : state)
    w.draw();
  state.counters["elements"] = static_cast<double>(testing::BuiltFrame(w).element_count());
}
BENCHMARK(BM_TrackerFrame)->Unit(benchmark::kMicrosecond);

// The frame of a tick on the clock: the timer's text is new, the rest as before. Back to back, so with
// warm caches; the app draws one a second, after a sleep.
void BM_TickingTrackerFrame(benchmark::State& state) {
  auto& f = fixture();
  Window& w = f.window();
  w.draw();
  for (auto _ : state) {
    f.view.update(*f.app, [](TrackerLike& t, Context<TrackerLike>&) { ++t.elapsed; });
    w.draw();
  }
}
BENCHMARK(BM_TickingTrackerFrame)->Unit(benchmark::kMicrosecond);

struct LongMessage {
  std::string text;
  AnyElement render(Window&, Context<LongMessage>&) {
    return div()
        .size_full()
        .font_family("IBM Plex Sans")
        .text_size(px(14))
        .p(px(20))
        .child(div().px(px(14)).py(px(10)).rounded(px(7)).border_1().border_color(kLine).child(text));
  }
};

struct MessageFixture {
  MessageFixture() {
    fixture();  // the fonts
    view = fixture().app->new_entity<LongMessage>([](Context<LongMessage>&) { return LongMessage{}; });
    WindowOptions options;
    options.size = {440, 620};
    handle = *fixture().app->open_window(options, view);
  }
  Window& window() {
    Window* w = nullptr;
    (void)handle.update([&](Window& win, App&) { w = &win; });
    return *w;
  }
  void show(std::string text) {
    view.update(*fixture().app, [&](LongMessage& m, Context<LongMessage>& cx) {
      m.text = std::move(text);
      cx.notify();
    });
  }
  Entity<LongMessage> view;
  WindowHandle handle;
};

MessageFixture& message_fixture() {
  static MessageFixture f;
  return f;
}

std::string lines_of(std::size_t bytes, int variant) {
  const std::string line = "Internal error " + std::to_string(variant) + " in the day ledger\n";
  std::string text;
  text.reserve(bytes + line.size());
  while (text.size() < bytes)
    text += line;
  text.resize(bytes);
  return text;
}

void BM_FrameOfANewLongText(benchmark::State& state) {
  auto& f = message_fixture();
  int variant = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.show(lines_of(static_cast<std::size_t>(state.range(0)), ++variant));
    state.ResumeTiming();
    f.window().draw();
  }
}
BENCHMARK(BM_FrameOfANewLongText)->Arg(2'000)->Arg(2'000'000)->Arg(50'000'000)->Unit(benchmark::kMillisecond);

void BM_FrameOfTheSameLongText(benchmark::State& state) {
  auto& f = message_fixture();
  f.show(lines_of(static_cast<std::size_t>(state.range(0)), 0));
  f.window().draw();
  for (auto _ : state) {
    f.view.update(*fixture().app, [](LongMessage&, Context<LongMessage>& cx) { cx.notify(); });
    f.window().draw();  // the view still copies the text into its element, as views do every frame
  }
}
BENCHMARK(BM_FrameOfTheSameLongText)
    ->Arg(2'000)
    ->Arg(2'000'000)
    ->Arg(50'000'000)
    ->Unit(benchmark::kMillisecond);

void BM_TrackerLayout(benchmark::State& state) {
  Window& w = fixture().window();
  testing::BuiltFrame frame(w);
  frame.layout();
  for (auto _ : state)
    frame.layout();
  state.counters["elements"] = static_cast<double>(frame.element_count());
}
BENCHMARK(BM_TrackerLayout)->Unit(benchmark::kMicrosecond);

}  // namespace
