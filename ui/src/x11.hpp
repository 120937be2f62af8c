#pragma once

#include <optional>
#include <string>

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

}  // namespace ui::detail
