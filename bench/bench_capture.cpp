// The capture pipeline beside its floor.
//
// Without a display: the pipeline on three synthetic full-HD screens, beside a bare encode of the canvas
// it ends with — the difference is what resampling and pasting cost.
//
// With DISPLAY set (bench/capture runs this under a private Xvfb with one and with three 1,920 x 1,080
// monitors): capture_jpeg on the live display beside the floor, a bare grab of each monitor (one
// GetImage, nothing converted) plus a bare encode of the final canvas. The root window is painted with
// desktop-like content first, so that the encoder has real work.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "screenshot/compose.hpp"
#include "screenshot/screens.hpp"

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

std::size_t bare_encode(tjhandle handle, const Image& canvas) {
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  tjCompress2(handle, canvas.rgb.data(), static_cast<int>(canvas.width), 0, static_cast<int>(canvas.height),
              TJPF_RGB, &jpeg, &size, TJSAMP_444, 60, 0);
  benchmark::DoNotOptimize(jpeg);
  tjFree(jpeg);
  return size;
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
    state.counters["bytes"] = static_cast<double>(bare_encode(handle, canvas));
  }
  tjDestroy(handle);
  state.SetLabel(std::to_string(canvas.width) + " x " + std::to_string(canvas.height));
}
BENCHMARK(BM_BareTurboJpegEncodeOfTheFinalCanvas)->Unit(benchmark::kMillisecond);

// ---- On the live display ----

using Connection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

struct Rect {
  std::int16_t x, y;
  std::uint16_t width, height;
};

std::vector<Rect> monitors(xcb_connection_t* c, xcb_window_t root) {
  std::vector<Rect> out;
  auto* reply = xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr);
  if (reply != nullptr) {
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem != 0;
         xcb_randr_monitor_info_next(&it)) {
      out.push_back(Rect{it.data->x, it.data->y, it.data->width, it.data->height});
    }
    std::free(reply);
  }
  return out;
}

// Paints the whole root window with desktop-like content, in bands that fit one request.
void paint_root(xcb_connection_t* c, const xcb_screen_t* screen) {
  const Image content = desktop_like(screen->width_in_pixels, screen->height_in_pixels, 120);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, screen->root, 0, nullptr);
  std::vector<std::uint8_t> band;
  constexpr std::uint32_t band_rows = 64;
  for (std::uint32_t top = 0; top < content.height; top += band_rows) {
    const std::uint32_t rows = std::min(band_rows, content.height - top);
    band.assign(std::size_t{content.width} * rows * 4, 0);
    for (std::size_t i = 0; i < std::size_t{content.width} * rows; ++i) {
      const std::uint8_t* p = content.rgb.data() + top * content.stride() + i * 3;
      band[i * 4] = p[2];
      band[i * 4 + 1] = p[1];
      band[i * 4 + 2] = p[0];
    }
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, gc, static_cast<std::uint16_t>(content.width),
                  static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(top), 0, screen->root_depth,
                  static_cast<std::uint32_t>(band.size()), band.data());
  }
  xcb_free_gc(c, gc);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void BM_CaptureJpegOnTheDisplay(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto jpeg = kelozarne::screenshot::capture_jpeg();
    if (!jpeg) {
      state.SkipWithError(jpeg.error().text().c_str());
      return;
    }
    bytes = jpeg->size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

// One GetImage per monitor, the pixels untouched, then one encode of the canvas the pipeline ends with.
void BM_FloorBareGrabAndEncode(benchmark::State& state) {
  Connection connection(xcb_connect(nullptr, nullptr), xcb_disconnect);
  xcb_connection_t* c = connection.get();
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const std::vector<Rect> rects = monitors(c, screen->root);
  auto listed = kelozarne::screenshot::screens();
  if (!listed) {
    state.SkipWithError(listed.error().text().c_str());
    return;
  }
  const Image canvas = kelozarne::screenshot::compose(std::move(*listed)).value();
  tjhandle handle = tjInitCompress();
  for (auto _ : state) {
    for (const Rect& r : rects) {
      std::free(xcb_get_image_reply(
          c,
          xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, r.x, r.y, r.width, r.height, UINT32_MAX),
          nullptr));
    }
    state.counters["bytes"] = static_cast<double>(bare_encode(handle, canvas));
  }
  tjDestroy(handle);
  state.SetLabel(std::to_string(rects.size()) + " monitors, canvas " + std::to_string(canvas.width) + " x " +
                 std::to_string(canvas.height));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && *display != '\0') {
    Connection connection(xcb_connect(nullptr, nullptr), xcb_disconnect);
    if (xcb_connection_has_error(connection.get()) == 0) {
      paint_root(connection.get(), xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data);
      // Wall time: the X server's work for each grab counts on both sides.
      benchmark::RegisterBenchmark("BM_CaptureJpegOnTheDisplay", BM_CaptureJpegOnTheDisplay)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark("BM_FloorBareGrabAndEncode", BM_FloorBareGrabAndEncode)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
