#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The few X11 calls Qt has no word for, kept apart from Qt's headers: Xlib's macros clash with Qt's
// names.
typedef struct _XDisplay Display;

namespace ui::detail {

// The Latin character on the physical key `keycode` (an X key code): its keysym in the first group of
// the current layout that has a Latin one there, else the key's character on the US layout. None for a
// key that has neither.
std::optional<char> latin_key_of(::Display* display, unsigned keycode);

// Names the window's application by its class (WM_CLASS): instance and class are both `app_id`, the
// name its desktop entry carries.
void set_window_class(::Display* display, unsigned long window, const std::string& app_id);

// Puts rectangles of an image of 32-bit pixels (0xAARRGGBB words) straight onto a window. Qt's backing
// store copies through shared memory and, before each paint of an area it copied last time, waits for
// the server to have read it: a round trip and two wake-ups a frame for a window that redraws the same
// small area every second. Sent with the request instead, the pixels need no answer.
class WindowImage {
 public:
  // None when the window's pixels are not such words in the server's byte order (depth 24 or 32, red,
  // green and blue in the usual bytes).
  static std::optional<WindowImage> for_window(xcb_connection_t* connection, xcb_window_t window);
  WindowImage(WindowImage&& other) noexcept;
  WindowImage& operator=(WindowImage&& other) noexcept;
  ~WindowImage();

  xcb_window_t window() const { return window_; }
  // Copies the rectangle (x, y, width, height) of `pixels`, whose rows lie `stride` words apart, to the
  // same place in the window.
  void put(const std::uint32_t* pixels, int stride, int x, int y, int width, int height);

 private:
  WindowImage(xcb_connection_t* connection, xcb_window_t window, xcb_gcontext_t gc, std::uint8_t depth);

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t window_ = 0;
  xcb_gcontext_t gc_ = 0;
  std::uint8_t depth_ = 0;
  std::vector<std::uint32_t> rows_;  // a rectangle narrower than the image, made contiguous
};

}  // namespace ui::detail
