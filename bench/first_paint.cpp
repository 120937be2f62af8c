// bench_first_paint [--signal RRGGBB:PIXELS] [--save PREFIX] -- COMMAND...
//
// Starts COMMAND and prints how long after the exec its first window showed painted pixels, watched
// from outside through the X server: every top-level window the program creates gets a DAMAGE object at
// once (its CreateNotify), and the first paint is the first damage the server reports on such a window
// while it is mapped. Qt creates its windows without a background, so mapping one damages nothing and
// the first damage is the program's own first flush. With --signal, it also waits for the first frame
// holding at least PIXELS pixels of exactly the colour RRGGBB (a filled button, say) and prints when that
// damage arrived. --save writes the frames it timed as PREFIX-first.ppm and PREFIX-signal.ppm, to check
// by eye what was timed. COMMAND's process group is then ended with SIGTERM and COMMAND waited for.
//
// Output, one line: "first_paint_ms 123.4" and, with --signal, " signal_ms 150.2".
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_first_paint: %s\n", what.c_str());
  std::exit(2);
}

double ms_since(Clock::time_point start, Clock::time_point at) {
  return std::chrono::duration<double, std::milli>(at - start).count();
}

struct Signal {
  std::uint32_t rgb = 0;
  std::size_t pixels = 0;
};

struct Watched {
  xcb_damage_damage_t damage = 0;
  bool mapped = false;
  bool top_level = true;
};

// The window's pixels as 0x00RRGGBB, row by row; empty when the window cannot be read.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

Frame grab(xcb_connection_t* c, xcb_window_t window) {
  Frame frame;
  auto geometry = std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)>(
      xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
  if (!geometry)
    return frame;
  auto image = std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)>(
      xcb_get_image_reply(
          c,
          xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width, geometry->height, ~0u),
          nullptr),
      &std::free);
  // A 24-bit depth arrives as 32 bits per pixel on every server this runs on.
  if (!image || xcb_get_image_data_length(image.get()) != geometry->width * geometry->height * 4)
    return frame;
  frame.width = geometry->width;
  frame.height = geometry->height;
  frame.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height);
  std::memcpy(frame.pixels.data(), xcb_get_image_data(image.get()), frame.pixels.size() * 4);
  for (auto& p : frame.pixels)
    p &= 0xFFFFFF;
  return frame;
}

std::size_t count_of(const Frame& frame, std::uint32_t rgb) {
  std::size_t n = 0;
  for (auto p : frame.pixels)
    n += p == rgb;
  return n;
}

void save(const Frame& frame, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f)
    fail("cannot write " + path);
  std::fprintf(f, "P6\n%d %d\n255\n", frame.width, frame.height);
  for (auto p : frame.pixels) {
    const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                  static_cast<unsigned char>(p)};
    std::fwrite(rgb, 1, 3, f);
  }
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<Signal> signal;
  std::string save_prefix;
  int i = 1;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--signal" && i + 1 < argc) {
      unsigned rgb = 0;
      std::size_t pixels = 0;
      if (std::sscanf(argv[++i], "%6x:%zu", &rgb, &pixels) != 2)
        fail("--signal takes RRGGBB:PIXELS");
      signal = Signal{rgb, pixels};
    } else if (arg == "--save" && i + 1 < argc) {
      save_prefix = argv[++i];
    } else {
      fail("unknown argument " + arg);
    }
  }
  if (i >= argc)
    fail("usage: bench_first_paint [--signal RRGGBB:PIXELS] [--save PREFIX] -- COMMAND...");

  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(c))
    fail("cannot open the display");
  const xcb_query_extension_reply_t* damage_ext = xcb_get_extension_data(c, &xcb_damage_id);
  if (!damage_ext || !damage_ext->present)
    fail("the X server has no DAMAGE extension");
  std::free(xcb_damage_query_version_reply(
      c, xcb_damage_query_version(c, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr));
  auto roots = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int s = 0; s < screen_number; ++s)
    xcb_screen_next(&roots);
  const xcb_window_t root = roots.data->root;
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  std::free(xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask)));

  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child < 0)
    fail("fork failed");
  if (child == 0) {
    close(xcb_get_file_descriptor(c));
    // A group of its own, so that a wrapper (strace, env, a shell) is ended together with the program.
    setpgid(0, 0);
    execvp(argv[i], argv + i);
    std::fprintf(stderr, "bench_first_paint: cannot run %s: %s\n", argv[i], std::strerror(errno));
    _exit(127);
  }

  std::unordered_map<xcb_window_t, Watched> windows;
  std::optional<double> first_ms;
  std::optional<double> signal_ms;
  const auto deadline = start + std::chrono::seconds(30);
  const int fd = xcb_get_file_descriptor(c);
  while (!first_ms || (signal && !signal_ms)) {
    xcb_generic_event_t* event = xcb_poll_for_event(c);
    if (!event) {
      if (xcb_connection_has_error(c))
        fail("lost the display");
      int status = 0;
      if (waitpid(child, &status, WNOHANG) == child)
        fail("the program ended before it painted");
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        kill(-child, SIGKILL);
        fail("nothing painted within 30 s");
      }
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
      continue;
    }
    const auto at = Clock::now();
    const std::uint8_t type = event->response_type & 0x7F;
    if (type == XCB_CREATE_NOTIFY) {
      auto* e = reinterpret_cast<xcb_create_notify_event_t*>(event);
      if (e->parent == root) {
        Watched w;
        w.damage = xcb_generate_id(c);
        // An input-only window refuses a damage object; the error arrives as an event and is ignored.
        xcb_damage_create(c, w.damage, e->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        xcb_flush(c);
        windows[e->window] = w;
      }
    } else if (type == XCB_MAP_NOTIFY) {
      auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
      if (auto it = windows.find(e->window); it != windows.end())
        it->second.mapped = true;
    } else if (type == XCB_UNMAP_NOTIFY) {
      auto* e = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
      if (auto it = windows.find(e->window); it != windows.end())
        it->second.mapped = false;
    } else if (type == XCB_REPARENT_NOTIFY) {
      // A tray icon's window moves into the tray host: not the program's own window.
      auto* e = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
      if (auto it = windows.find(e->window); it != windows.end())
        it->second.top_level = e->parent == root;
    } else if (type == damage_ext->first_event + XCB_DAMAGE_NOTIFY) {
      auto* e = reinterpret_cast<xcb_damage_notify_event_t*>(event);
      auto it = windows.find(e->drawable);
      if (it != windows.end()) {
        // Re-arms the report before the pixels are read, so that no later change goes untold.
        xcb_damage_subtract(c, it->second.damage, XCB_NONE, XCB_NONE);
        xcb_flush(c);
      }
      if (it != windows.end() && it->second.mapped && it->second.top_level) {
        const double ms = ms_since(start, at);
        Frame frame;
        if (!save_prefix.empty() || signal)
          frame = grab(c, e->drawable);
        if (!first_ms) {
          first_ms = ms;
          if (!save_prefix.empty())
            save(frame, save_prefix + "-first.ppm");
        }
        if (signal && !signal_ms && count_of(frame, signal->rgb) >= signal->pixels) {
          signal_ms = ms;
          if (!save_prefix.empty())
            save(frame, save_prefix + "-signal.ppm");
        }
      }
    }
    std::free(event);
  }

  kill(-child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  if (signal)
    std::printf("first_paint_ms %.1f signal_ms %.1f\n", *first_ms, *signal_ms);
  else
    std::printf("first_paint_ms %.1f\n", *first_ms);
  xcb_disconnect(c);
  return 0;
}
