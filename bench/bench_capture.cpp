// The capture pipeline on three synthetic full-HD screens, beside a bare encode of the canvas it ends
// with: the difference is what resampling and pasting cost.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include "screenshot/compose.hpp"

namespace {

using kelozarne::screenshot::Image;
using kelozarne::screenshot::Screen;

// Smooth gradients with a grid of hard edges, roughly what a desktop with windows and text holds.
Image desktop_like(std::uint32_t width, std::uint32_t height, std::uint8_t tint) {
  Image image = Image::black(width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = image.rgb.data() + y * image.stride() + x * 3;
      const bool edge = x % 97 < 2 || y % 23 < 1 || (x / 7 + y / 5) % 11 == 0;
      p[0] = edge ? 20 : static_cast<std::uint8_t>(x * 255 / width);
      p[1] = edge ? 20 : static_cast<std::uint8_t>(y * 255 / height);
      p[2] = edge ? 20 : tint;
    }
  }
  return image;
}

std::vector<Screen> three_screens() {
  return {Screen{0, 0, desktop_like(1920, 1080, 40)}, Screen{1920, 0, desktop_like(1920, 1080, 140)},
          Screen{3840, 0, desktop_like(1920, 1080, 240)}};
}

void BM_JpegFromThreeFullHdScreens(benchmark::State& state) {
  const std::vector<Screen> screens = three_screens();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Screen> copy = screens;
    state.ResumeTiming();
    auto jpeg = kelozarne::screenshot::jpeg_from_screens(std::move(copy));
    benchmark::DoNotOptimize(jpeg);
    state.counters["bytes"] = static_cast<double>(jpeg.value().size());
  }
}
BENCHMARK(BM_JpegFromThreeFullHdScreens)->Unit(benchmark::kMillisecond);

void BM_BareTurboJpegEncodeOfTheFinalCanvas(benchmark::State& state) {
  const Image canvas = kelozarne::screenshot::compose(three_screens()).value();
  tjhandle handle = tjInitCompress();
  for (auto _ : state) {
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, canvas.rgb.data(), static_cast<int>(canvas.width), 0, static_cast<int>(canvas.height),
                TJPF_RGB, &jpeg, &size, TJSAMP_444, 60, 0);
    benchmark::DoNotOptimize(jpeg);
    tjFree(jpeg);
    state.counters["bytes"] = static_cast<double>(size);
  }
  tjDestroy(handle);
  state.SetLabel(std::to_string(canvas.width) + " x " + std::to_string(canvas.height));
}
BENCHMARK(BM_BareTurboJpegEncodeOfTheFinalCanvas)->Unit(benchmark::kMillisecond);

}  // namespace
