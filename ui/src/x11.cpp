/*
 * Reads keyboard and window details from the X server and copies pixels into a window.
 * latin_key_of finds a Latin character for a key code, from the current XKB map or else a fixed US
 * table, and set_window_class sets the class hint. WindowImage::for_window accepts a window only
 * when its pixels are 24- or 32-bit true colour laid out as 0xRRGGBB in 32-bit words in the
 * machine's byte order, and only then creates a graphics context. put then sends regions of 32-bit
 * pixels in bands that each fit one request, and the WindowImage frees its context when destroyed.
 */
#include "x11.hpp"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <memory>
#include <utility>

namespace ui::detail {

namespace {
// Printable ASCII other than space: in this range a keysym equals its character code, which the
// cast in latin_key_of relies on.
bool is_latin(KeySym sym) {
  return sym > 0x20 && sym < 0x7f;
}

// The keys of the US layout on the usual PC keyboard, by X key code (the kernel's code + 8): what a
// layout without any Latin group falls back to, as the key's place is all that is left to go by.
constexpr std::array<std::pair<unsigned, char>, 47> kUsKeys{{
    {10, '1'}, {11, '2'}, {12, '3'},  {13, '4'}, {14, '5'},  {15, '6'}, {16, '7'}, {17, '8'},
    {18, '9'}, {19, '0'}, {20, '-'},  {21, '='}, {24, 'q'},  {25, 'w'}, {26, 'e'}, {27, 'r'},
    {28, 't'}, {29, 'y'}, {30, 'u'},  {31, 'i'}, {32, 'o'},  {33, 'p'}, {34, '['}, {35, ']'},
    {38, 'a'}, {39, 's'}, {40, 'd'},  {41, 'f'}, {42, 'g'},  {43, 'h'}, {44, 'j'}, {45, 'k'},
    {46, 'l'}, {47, ';'}, {48, '\''}, {49, '`'}, {51, '\\'}, {52, 'z'}, {53, 'x'}, {54, 'c'},
    {55, 'v'}, {56, 'b'}, {57, 'n'},  {58, 'm'}, {59, ','},  {60, '.'}, {61, '/'},
}};
}  // namespace

std::optional<char> latin_key_of(::Display* display, unsigned keycode) {
  // Codes outside 1 to 255 cannot be X key codes and give nothing.
  if (!display || keycode == 0 || keycode > 255)
    return std::nullopt;
  // Read afresh: the worker may have switched layouts since the last key, and the toolkit owns the
  // connection's events, so a kept map would not hear of it.
  if (XkbDescPtr xkb = XkbGetMap(display, XkbKeySymsMask, XkbUseCoreKbd)) {
    std::optional<char> found;
    if (keycode >= xkb->min_key_code && keycode <= xkb->max_key_code) {
      auto code = static_cast<KeyCode>(keycode);
      // Groups are tried in order and the first Latin symbol at shift level 0 wins, so a layout
      // with Cyrillic in group 0 and US in group 1 yields the US letter.
      for (int group = 0; group < XkbKeyNumGroups(xkb, code) && !found; ++group) {
        KeySym sym = XkbKeySymEntry(xkb, code, 0, group);
        if (is_latin(sym))
          found = static_cast<char>(sym);
      }
    }
    // The map is freed whether or not a letter was found; the table is reached only when no group
    // gave one.
    XkbFreeKeyboard(xkb, 0, True);
    if (found)
      return found;
  }
  for (const auto& [code, key] : kUsKeys) {
    if (code == keycode)
      return key;
  }
  return std::nullopt;
}

void set_window_class(::Display* display, unsigned long window, const std::string& app_id) {
  if (!display || window == 0)
    return;
  // A copy gives XClassHint the non-const char pointers it takes; the same string serves as both
  // name and class.
  std::string name = app_id;
  XClassHint hint{name.data(), name.data()};
  XSetClassHint(display, window, &hint);
  // Flushed so the hint reaches the server now rather than with the next request.
  XFlush(display);
}

namespace {
// xcb replies are allocated with malloc and must be released with free, which Reply does when it
// goes out of scope.
struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

// Searches every screen's allowed depths for the visual id; nullptr when none has it.
const xcb_visualtype_t* visual_of(const xcb_setup_t* setup, xcb_visualid_t id) {
  for (auto screen = xcb_setup_roots_iterator(setup); screen.rem; xcb_screen_next(&screen)) {
    for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem; xcb_depth_next(&depth)) {
      for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem; xcb_visualtype_next(&visual)) {
        if (visual.data->visual_id == id)
          return visual.data;
      }
    }
  }
  return nullptr;
}

// True when the server stores pixels of this depth in 32 bits with rows padded to 32 bits, so that
// put can send one uint32 per pixel with no padding.
bool words_per_pixel(const xcb_setup_t* setup, std::uint8_t depth) {
  const auto* formats = xcb_setup_pixmap_formats(setup);
  const int count = xcb_setup_pixmap_formats_length(setup);
  return std::any_of(formats, formats + count, [depth](const xcb_format_t& f) {
    return f.depth == depth && f.bits_per_pixel == 32 && f.scanline_pad == 32;
  });
}
}  // namespace

std::optional<WindowImage> WindowImage::for_window(xcb_connection_t* connection, xcb_window_t window) {
  if (!connection || window == 0 || xcb_connection_has_error(connection))
    return std::nullopt;
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const auto native_order =
      std::endian::native == std::endian::little ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
  // Pixels are sent as they lie in memory, so a server expecting the other byte order is refused
  // rather than converted for.
  if (setup->image_byte_order != native_order)
    return std::nullopt;
  // Both requests go out before either reply is awaited, saving a round trip.
  auto geometry_cookie = xcb_get_geometry(connection, window);
  auto attributes_cookie = xcb_get_window_attributes(connection, window);
  Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection, geometry_cookie, nullptr));
  Reply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(connection, attributes_cookie, nullptr));
  if (!geometry || !attributes)
    return std::nullopt;
  const std::uint8_t depth = geometry->depth;
  const xcb_visualtype_t* visual = visual_of(setup, attributes->visual);
  // Only a true-colour visual with 8-bit red, green and blue masks in 0xRRGGBB positions matches
  // the memory format put sends; anything else gives nullopt.
  if ((depth != 24 && depth != 32) || !words_per_pixel(setup, depth) || !visual ||
      visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || visual->red_mask != 0xff0000u ||
      visual->green_mask != 0xff00u || visual->blue_mask != 0xffu) {
    return std::nullopt;
  }
  const xcb_gcontext_t gc = xcb_generate_id(connection);
  // Without graphics exposures: nothing comes back for a put.
  const std::uint32_t no_exposures = 0;
  xcb_create_gc(connection, gc, window, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);
  return WindowImage(connection, window, gc, depth);
}

WindowImage::WindowImage(xcb_connection_t* connection, xcb_window_t window, xcb_gcontext_t gc,
                         std::uint8_t depth)
    : connection_(connection), window_(window), gc_(gc), depth_(depth) {}

// The moved-from image loses its connection, so its destructor frees nothing and the context is
// freed once.
WindowImage::WindowImage(WindowImage&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)),
      window_(other.window_),
      gc_(other.gc_),
      depth_(other.depth_),
      rows_(std::move(other.rows_)) {}

// The other takes this one's graphics context with it, to free it.
WindowImage& WindowImage::operator=(WindowImage&& other) noexcept {
  std::swap(connection_, other.connection_);
  std::swap(window_, other.window_);
  std::swap(gc_, other.gc_);
  std::swap(depth_, other.depth_);
  std::swap(rows_, other.rows_);
  return *this;
}

// With a broken connection nothing is sent.
WindowImage::~WindowImage() {
  if (connection_ && !xcb_connection_has_error(connection_)) {
    xcb_free_gc(connection_, gc_);
    xcb_flush(connection_);
  }
}

// Copies the width by height rectangle at (x, y) of a buffer whose rows lie stride pixels apart to
// the same place in the window.
void WindowImage::put(const std::uint32_t* pixels, int stride, int x, int y, int width, int height) {
  if (!connection_ || width <= 0 || height <= 0)
    return;
  constexpr std::size_t header = sizeof(xcb_put_image_request_t);
  // The longest request the server takes, in bytes (with BIG-REQUESTS far more than a window).
  const std::size_t most = static_cast<std::size_t>(xcb_get_maximum_request_length(connection_)) * 4;
  // A band is as wide as fits one request, at most width; each band then takes as many rows as
  // fit, at least one. Example: with 1048576 bytes left after the header and width 800, a band
  // takes 1048576 / 3200 = 327 rows.
  const int band_width =
      static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(width), (most - header) / 4));
  for (int left = 0; left < width; left += band_width) {
    const int w = std::min(band_width, width - left);
    const int band_rows =
        static_cast<int>(std::max<std::size_t>(1, (most - header) / (static_cast<std::size_t>(w) * 4)));
    for (int top = 0; top < height; top += band_rows) {
      const int h = std::min(band_rows, height - top);
      const std::uint32_t* first = pixels + static_cast<std::ptrdiff_t>(y + top) * stride + x + left;
      const std::uint32_t* data = first;
      // Rows that are not contiguous in the source are packed into rows_, which is reused between
      // calls, so the request's data is tight.
      if (w != stride) {
        rows_.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        for (int r = 0; r < h; ++r)
          std::copy_n(first + static_cast<std::ptrdiff_t>(r) * stride, w,
                      rows_.begin() + static_cast<std::ptrdiff_t>(r) * w);
        data = rows_.data();
      }
      // Sizes and positions go into X's 16-bit fields.
      xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, static_cast<std::uint16_t>(w),
                    static_cast<std::uint16_t>(h), static_cast<std::int16_t>(x + left),
                    static_cast<std::int16_t>(y + top), 0, depth_,
                    static_cast<std::uint32_t>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4),
                    reinterpret_cast<const std::uint8_t*>(data));
    }
  }
  // One flush after the loop sends all the bands together.
  xcb_flush(connection_);
}

}  // namespace ui::detail
