#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/app.hpp"
#include "ui/element.hpp"
#include "ui/error.hpp"
#include "ui/input.hpp"
#include "ui/text.hpp"

// Windows: one platform window each, drawn entirely by this layer.
namespace ui {

struct WindowOptions {
  Size size{800, 600};  // opened centred on the primary display
  std::optional<Size> min_size;
  std::string title;
  std::string app_id;  // the desktop application identifier: the name of its desktop entry
  bool focus = true;
  bool show = true;
};

// A filled box for custom elements: background, optional border, corner radii.
struct Quad {
  Bounds bounds;
  Color background;
  Corners corner_radii;
  Edges<float> border;
  Color border_color;
  friend bool operator==(const Quad&, const Quad&) = default;
};

// Pixels of a drawn frame, 0xAARRGGBB (straight alpha), row by row.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  Color pixel(int x, int y) const;
};

class Window {
 public:
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  WindowHandle handle() const;
  Size viewport_size() const;
  void activate();
  // Closes the window; the application's window-closed handlers run after.
  void remove();
  // Draw again on the next turn of the event loop (coalesced).
  void refresh();

  // ---- focus ----
  void focus(const FocusHandle& handle);
  void blur();
  std::optional<unsigned long long> focused_id() const;

  // ---- text context (the inherited style of the element being laid out or painted) ----
  const TextStyle& text_style() const;
  float line_height() const;
  float rem_size() const;
  TextSystem& text_system();

  // ---- for custom elements while painting ----
  void paint_quad(const Quad& quad);
  // Draws `line` at `origin` (the top-left of a line box `line_height` tall, text centred in it).
  void paint_line(const ShapedLine& line, Point origin, float line_height);
  // Routes the platform's text input to `handler` while `focus` is focused; call in every paint.
  void handle_input(const FocusHandle& focus, const Bounds& bounds, std::shared_ptr<InputHandler> handler);
  // Bounds given with the focused input handler in the last paint.
  std::optional<Bounds> input_bounds() const;

  // ---- platform ----
  // Linux has no system character palette: nothing happens.
  void show_character_palette();
  void play_system_bell();

  // ---- dispatch ----
  void dispatch_action(const Action& action);

  // ---- inspection (tests, tools) ----
  // Renders, lays out and paints a frame now.
  void draw();
  // The pixels of the last frame.
  Image snapshot() const;
  // Bounds of the first element with this id in the last frame.
  std::optional<Bounds> bounds_of(const ElementId& id) const;
  Cursor cursor() const;
  // Calls `fn` with each text element's text and bounds in the last frame.
  void for_each_text(const std::function<void(const std::string&, const Bounds&)>& fn) const;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  friend class App;
  explicit Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Names a window that may have closed since.
class WindowHandle {
 public:
  WindowHandle() = default;
  WindowHandle(App* app, unsigned long long id) : app_(app), id_(id) {}
  unsigned long long id() const { return id_; }
  bool is_open() const;
  // Brings the window to the front; an error when it has closed.
  std::expected<void, Error> activate() const;
  // Runs `fn(Window&, App&)`; an error when the window has closed.
  template <class F>
  auto update(F&& fn) const -> std::expected<std::invoke_result_t<F, Window&, App&>, Error> {
    Window* w = find();
    if (!w)
      return std::unexpected(Error{"window not found"});
    if constexpr (std::is_void_v<std::invoke_result_t<F, Window&, App&>>) {
      std::forward<F>(fn)(*w, *app_);
      return {};
    } else {
      return std::forward<F>(fn)(*w, *app_);
    }
  }
  friend bool operator==(const WindowHandle&, const WindowHandle&) = default;

 private:
  Window* find() const;
  App* app_ = nullptr;
  unsigned long long id_ = 0;
};

template <class T>
std::expected<WindowHandle, Error> App::open_window(const WindowOptions& options, Entity<T> root) {
  return open_window_erased(options, detail::make_view(root));
}

}  // namespace ui
