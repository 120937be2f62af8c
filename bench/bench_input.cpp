// The text field's per-keystroke work: grapheme stepping, which walks the text from its start, and one
// frame of a window holding the field, which shapes the display line anew.
#include <benchmark/benchmark.h>

#include <string>

#include "input/text_input.hpp"
#include "ui/testing.hpp"
#include "ui/window.hpp"

namespace {

using kelozarne::input::TextInput;

// Letters with a combining accent every fifth character and an emoji sequence every fortieth.
std::string mixed_text(std::size_t chars) {
  std::string s;
  for (std::size_t i = 0; i < chars; ++i) {
    if (i % 40 == 39)
      s += "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    else if (i % 5 == 4)
      s += "e\xCC\x81";
    else
      s += static_cast<char>('a' + i % 26);
  }
  return s;
}

void BM_PreviousBoundaryAtTheEnd(benchmark::State& state) {
  TextInput field;
  field.content = mixed_text(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(field.previous_boundary(field.content.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * field.content.size()));
}
BENCHMARK(BM_PreviousBoundaryAtTheEnd)->Arg(40)->Arg(400)->Arg(4000);

struct Form {
  ui::Entity<TextInput> field;
  ui::AnyElement render(ui::Window&, ui::Context<Form>&) {
    return ui::div().p(ui::px(10)).w(ui::px(320)).child(field);
  }
};

// A typed character: the edit, then the frame that shows it.
void BM_TypeIntoField(benchmark::State& state) {
  const bool masked = state.range(1) != 0;
  ui::App app;
  auto field = app.new_entity<TextInput>(
      [&](ui::Context<TextInput>& cx) { return TextInput::create("you@example.com", masked, cx); });
  auto form = app.new_entity<Form>([&](ui::Context<Form>&) { return Form{field}; });
  ui::WindowOptions options;
  options.size = {400, 120};
  auto handle = app.open_window(options, form);
  if (!handle) {
    state.SkipWithError("no window");
    return;
  }
  const std::string text = mixed_text(static_cast<std::size_t>(state.range(0)));
  (void)handle->update([&](ui::Window& window, ui::App&) {
    field.update(app, [&](TextInput& f, ui::Context<TextInput>& cx) {
      f.content = text;
      f.move_to(text.size(), cx);
    });
    window.focus(field.read(app).focus_handle);
    window.draw();
    for (auto _ : state) {
      ui::testing::type_text(window, "x");
      window.draw();
      state.PauseTiming();
      field.update(app, [&](TextInput& f, ui::Context<TextInput>& cx) {
        f.content.pop_back();
        f.move_to(f.content.size(), cx);
      });
      state.ResumeTiming();
    }
  });
}
BENCHMARK(BM_TypeIntoField)->Args({20, 0})->Args({20, 1})->Args({400, 0})->Args({400, 1});

}  // namespace
