// A window that holds an idle inhibitor for as long as it runs, as a video player or a presentation
// does: for checks of the idle time on a real compositor. It says "inhibiting" on standard output once
// its window is shown with the inhibitor on it, and ends when its standard input closes.
#include <idle-inhibit-unstable-v1-client.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xdg-shell-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr int width = 320;
constexpr int height = 200;

// Holds the globals that on_global binds, which main checks for null after the first roundtrip,
// and the flag that the xdg_surface configure handler sets and main's first dispatch loop waits
// on.
struct Window {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* shell = nullptr;
  zwp_idle_inhibit_manager_v1* inhibit = nullptr;
  bool configured = false;
};

// Binds version 1 of each of the four interfaces the window needs. Any other global is ignored.
void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
  auto& window = *static_cast<Window*>(data);
  const std::string_view kind = interface;
  if (kind == wl_compositor_interface.name) {
    window.compositor =
        static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
  } else if (kind == wl_shm_interface.name) {
    window.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (kind == xdg_wm_base_interface.name) {
    window.shell = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
  } else if (kind == zwp_idle_inhibit_manager_v1_interface.name) {
    window.inhibit = static_cast<zwp_idle_inhibit_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
  }
}

void on_global_remove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registry_listener{on_global, on_global_remove};

// Answers the shell's ping with a pong, so the compositor keeps treating the window as responsive
// while it sits in the poll loop.
const xdg_wm_base_listener shell_listener{
    [](void*, xdg_wm_base* shell, std::uint32_t serial) { xdg_wm_base_pong(shell, serial); }};

// xdg-shell forbids attaching a buffer before the first configure is acknowledged, so the
// acknowledgement comes first and main attaches only once configured is set.
const xdg_surface_listener surface_listener{[](void* data, xdg_surface* surface, std::uint32_t serial) {
  xdg_surface_ack_configure(surface, serial);
  static_cast<Window*>(data)->configured = true;
}};

// One grey buffer of the window's size.
wl_buffer* grey_buffer(wl_shm* shm) {
  // XRGB8888 takes 4 bytes a pixel, so stride is 320 * 4 = 1280 bytes and size is 1280 * 200 =
  // 256000 bytes.
  const int stride = width * 4;
  const int size = stride * height;
  const int fd = ::memfd_create("inhibiting-window", MFD_CLOEXEC);
  if (fd < 0 || ::ftruncate(fd, size) != 0) {
    return nullptr;
  }
  void* pixels = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  // Every byte 0x80 sets red, green and blue to 128, a mid grey. The X byte is ignored by the
  // format.
  std::memset(pixels, 0x80, size);
  ::munmap(pixels, size);
  // The memfd keeps the pixels after munmap. Destroying the pool and closing the fd after the
  // buffer is made leaves the buffer usable, because a wl_buffer keeps its shared memory alive on
  // its own.
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
  wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  ::close(fd);
  return buffer;
}

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no Wayland display\n");
    return 1;
  }
  Window window;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, &window);
  // One roundtrip makes the compositor send every global, so the null checks below see all that it
  // offers.
  wl_display_roundtrip(display);
  if (window.compositor == nullptr || window.shm == nullptr || window.shell == nullptr ||
      window.inhibit == nullptr) {
    std::fprintf(stderr,
                 "the compositor lacks wl_compositor, wl_shm, xdg_wm_base or the idle inhibit manager\n");
    return 1;
  }
  xdg_wm_base_add_listener(window.shell, &shell_listener, nullptr);
  wl_surface* surface = wl_compositor_create_surface(window.compositor);
  xdg_surface* shell_surface = xdg_wm_base_get_xdg_surface(window.shell, surface);
  xdg_surface_add_listener(shell_surface, &surface_listener, &window);
  xdg_toplevel* toplevel = xdg_surface_get_toplevel(shell_surface);
  xdg_toplevel_set_title(toplevel, "inhibiting window");
  // A first commit with no buffer asks the compositor for the initial configure.
  wl_surface_commit(surface);
  while (!window.configured) {
    if (wl_display_dispatch(display) < 0) {
      return 1;
    }
  }
  wl_buffer* buffer = grey_buffer(window.shm);
  if (buffer == nullptr) {
    return 1;
  }
  wl_surface_attach(surface, buffer, 0, 0);
  wl_surface_damage(surface, 0, 0, width, height);
  // The inhibitor is bound to the surface. The next commit maps the surface with its buffer, so
  // the inhibitor takes effect on a shown window.
  zwp_idle_inhibitor_v1* inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(window.inhibit, surface);
  wl_surface_commit(surface);
  // Waits until the compositor has handled the commit and the inhibitor, so "inhibiting" is
  // printed only after both are in place.
  wl_display_roundtrip(display);
  std::printf("inhibiting\n");
  std::fflush(stdout);

  const int fd = wl_display_get_fd(display);
  for (;;) {
    // Sends queued requests, such as pongs, before blocking in poll.
    wl_display_flush(display);
    pollfd fds[2] = {{fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      break;
    }
    if (fds[1].revents != 0) {
      char byte;
      // Bytes from standard input are only consumed. End of file (0) or an error ends the loop.
      if (::read(STDIN_FILENO, &byte, 1) <= 0) {
        break;
      }
    }
    // Runs the listeners, chiefly the ping handler, so the window stays responsive.
    if (fds[0].revents != 0 && wl_display_dispatch(display) < 0) {
      break;
    }
  }
  // Releases the inhibitor before the connection is closed.
  zwp_idle_inhibitor_v1_destroy(inhibitor);
  wl_display_disconnect(display);
  return 0;
}
