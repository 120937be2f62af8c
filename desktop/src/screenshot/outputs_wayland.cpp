// The outputs' logical geometry from the compositor, over a Wayland connection of this call's own.
#include <wayland-client.h>
#include <xdg-output-unstable-v1-client.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "screenshot/wayland.hpp"

namespace kelozarne::screenshot::wayland {

namespace {

// One bound output, its xdg_output handle once requested, and the geometry its events fill in.
struct Listed {
  wl_output* output = nullptr;
  zxdg_output_v1* xdg = nullptr;
  Output geometry;
};

struct Globals {
  zxdg_output_manager_v1* manager = nullptr;
  std::vector<Listed> outputs;
};

// Each advertised output is bound at version 1. Only the first xdg-output manager is bound, at the
// advertised version capped at 2.
void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
               std::uint32_t version) {
  auto& globals = *static_cast<Globals*>(data);
  const std::string_view kind = interface;
  if (kind == wl_output_interface.name) {
    globals.outputs.push_back(Listed{
        static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1)), nullptr, {}});
  } else if (kind == zxdg_output_manager_v1_interface.name && globals.manager == nullptr) {
    globals.manager = static_cast<zxdg_output_manager_v1*>(
        wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, std::min(version, 2u)));
  }
}

void on_global_remove(void*, wl_registry*, std::uint32_t) {}

constexpr wl_registry_listener registry_listener{on_global, on_global_remove};

// Receives the output's position in the compositor's logical coordinates, written straight into
// the Listed entry's geometry.
void on_position(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
  auto& geometry = *static_cast<Output*>(data);
  geometry.x = x;
  geometry.y = y;
}

// The logical size, which can differ from the mode's pixel size when the output is scaled.
void on_size(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
  auto& geometry = *static_cast<Output*>(data);
  geometry.width = width;
  geometry.height = height;
}

void on_done(void*, zxdg_output_v1*) {}
void on_name(void*, zxdg_output_v1*, const char*) {}
void on_description(void*, zxdg_output_v1*, const char*) {}

constexpr zxdg_output_v1_listener xdg_output_listener{on_position, on_size, on_done, on_name, on_description};

backend::ErrorChain failure(std::string_view what) {
  return backend::CaptureError{std::string(what) + ": " + std::strerror(errno)};
}

}  // namespace

// The first roundtrip delivers the globals and their binds. The second delivers the xdg_output
// position and size events. Outputs that received no xdg_output handle, because the manager is
// absent or the first roundtrip failed, are left out. The result can therefore be empty.
std::expected<std::vector<Output>, backend::ErrorChain> outputs() {
  std::unique_ptr<wl_display, decltype(&wl_display_disconnect)> display(wl_display_connect(nullptr),
                                                                        wl_display_disconnect);
  if (!display) {
    return std::unexpected(failure("connect to the Wayland display"));
  }
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display.get());
  wl_registry_add_listener(registry, &registry_listener, &globals);
  // A negative return means the connection failed, and errno carries the reason reported by
  // failure().
  bool ok = wl_display_roundtrip(display.get()) >= 0;
  if (ok && globals.manager != nullptr) {
    for (Listed& listed : globals.outputs) {
      listed.xdg = zxdg_output_manager_v1_get_xdg_output(globals.manager, listed.output);
      zxdg_output_v1_add_listener(listed.xdg, &xdg_output_listener, &listed.geometry);
    }
    ok = wl_display_roundtrip(display.get()) >= 0;
  }
  std::vector<Output> result;
  for (Listed& listed : globals.outputs) {
    if (listed.xdg != nullptr) {
      zxdg_output_v1_destroy(listed.xdg);
      result.push_back(listed.geometry);
    }
    // Every bound output is destroyed, including on the error path, before the display closes.
    wl_output_destroy(listed.output);
  }
  if (globals.manager != nullptr) {
    zxdg_output_manager_v1_destroy(globals.manager);
  }
  wl_registry_destroy(registry);
  // Resources are released first, so the error return leaks no proxies.
  if (!ok) {
    return std::unexpected(failure("read the Wayland outputs"));
  }
  return result;
}

}  // namespace kelozarne::screenshot::wayland
