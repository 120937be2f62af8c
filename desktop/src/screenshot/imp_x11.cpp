#include <fmt/format.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <bit>
#include <cstdlib>

#include "screenshot/imp.hpp"

namespace kelozarne::screenshot::imp {

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> owned(T* reply) {
  return Reply<T>(reply, &std::free);
}

std::string connection_failure(int code) {
  switch (code) {
    case XCB_CONN_CLOSED_PARSE_ERR: {
      const char* name = std::getenv("DISPLAY");
      return name == nullptr || *name == '\0' ? "no X display is set (DISPLAY is empty)"
                                              : "DISPLAY does not name an X display";
    }
    case XCB_CONN_ERROR:
      return "cannot connect to the X server";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      return "the X server has no screen of the number DISPLAY names";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
      return "not enough memory to talk to the X server";
    default:
      return fmt::format("the connection to the X server failed (xcb error {})", code);
  }
}

const xcb_screen_t* screen_of(xcb_connection_t* connection, int number) {
  auto it = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (; it.rem != 0 && number > 0; --number) {
    xcb_screen_next(&it);
  }
  return it.rem != 0 ? it.data : nullptr;
}

const xcb_visualtype_t* visual_of(const xcb_screen_t* screen, xcb_visualid_t id) {
  for (auto depth = xcb_screen_allowed_depths_iterator(screen); depth.rem != 0; xcb_depth_next(&depth)) {
    for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem != 0;
         xcb_visualtype_next(&visual)) {
      if (visual.data->visual_id == id) {
        return visual.data;
      }
    }
  }
  return nullptr;
}

const xcb_format_t* format_of(const xcb_setup_t* setup, std::uint8_t depth) {
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem != 0; xcb_format_next(&it)) {
    if (it.data->depth == depth) {
      return it.data;
    }
  }
  return nullptr;
}

// One colour channel of a TrueColor or DirectColor pixel, widened to 8 bits.
struct Channel {
  std::uint32_t mask;
  int shift;
  std::uint32_t max;

  explicit Channel(std::uint32_t m)
      : mask(m), shift(m == 0 ? 0 : std::countr_zero(m)), max(m == 0 ? 1 : m >> shift) {}
  std::uint8_t operator()(std::uint32_t pixel) const {
    const std::uint32_t value = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>(max == 255 ? value : value * 255 / max);
  }
};

}  // namespace

void Display::Disconnect::operator()(xcb_connection_t* connection) const {
  xcb_disconnect(connection);
}

Display::Display(xcb_connection_t* connection, int screen_number)
    : connection_(connection), screen_number_(screen_number) {}

std::expected<Display, backend::ErrorChain> Display::open() {
  int screen_number = 0;
  Display display(xcb_connect(nullptr, &screen_number), screen_number);
  if (const int code = xcb_connection_has_error(display.connection_.get()); code != 0) {
    return std::unexpected(backend::CaptureError(connection_failure(code)));
  }
  if (screen_of(display.connection_.get(), screen_number) == nullptr) {
    return std::unexpected(backend::CaptureError(connection_failure(XCB_CONN_CLOSED_INVALID_SCREEN)));
  }
  return display;
}

std::expected<std::vector<Monitor>, backend::ErrorChain> Display::monitors() const {
  xcb_connection_t* c = connection_.get();
  const xcb_screen_t* screen = screen_of(c, screen_number_);
  std::vector<Monitor> result;

  const auto* randr = xcb_get_extension_data(c, &xcb_randr_id);
  if (randr != nullptr && randr->present != 0) {
    auto version = owned(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    const bool has_monitors = version && (version->major_version > 1 ||
                                          (version->major_version == 1 && version->minor_version >= 5));
    if (has_monitors) {
      auto reply =
          owned(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, screen->root, 1), nullptr));
      if (reply) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem != 0;
             xcb_randr_monitor_info_next(&it)) {
          result.push_back(Monitor{it.data->x, it.data->y, it.data->width, it.data->height});
        }
      }
    }
  }
  if (result.empty()) {
    result.push_back(Monitor{0, 0, screen->width_in_pixels, screen->height_in_pixels});
  }
  if (const int code = xcb_connection_has_error(c); code != 0) {
    return std::unexpected(backend::CaptureError(connection_failure(code)));
  }
  return result;
}

std::expected<Image, backend::ErrorChain> Display::capture(const Monitor& monitor) const {
  xcb_connection_t* c = connection_.get();
  const xcb_screen_t* screen = screen_of(c, screen_number_);
  if (monitor.width == 0 || monitor.height == 0 || monitor.width > UINT16_MAX ||
      monitor.height > UINT16_MAX) {
    return std::unexpected(backend::CaptureError(
        fmt::format("the monitor's size {} × {} cannot be read", monitor.width, monitor.height)));
  }

  xcb_generic_error_t* raw_error = nullptr;
  auto reply = owned(xcb_get_image_reply(
      c,
      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<std::int16_t>(monitor.x),
                    static_cast<std::int16_t>(monitor.y), static_cast<std::uint16_t>(monitor.width),
                    static_cast<std::uint16_t>(monitor.height), UINT32_MAX),
      &raw_error));
  auto error = owned(raw_error);
  if (!reply) {
    return std::unexpected(backend::CaptureError(
        error ? fmt::format("the X server refused to read {} × {} pixels at ({}, {}) (X error {})",
                            monitor.width, monitor.height, monitor.x, monitor.y, error->error_code)
              : connection_failure(xcb_connection_has_error(c))));
  }

  const xcb_setup_t* setup = xcb_get_setup(c);
  const xcb_format_t* format = format_of(setup, reply->depth);
  const xcb_visualtype_t* visual =
      visual_of(screen, reply->visual != 0 ? reply->visual : screen->root_visual);
  const bool direct = visual != nullptr && (visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                                            visual->_class == XCB_VISUAL_CLASS_DIRECT_COLOR);
  const int bytes_per_pixel = format != nullptr ? format->bits_per_pixel / 8 : 0;
  if (!direct || format == nullptr || format->bits_per_pixel % 8 != 0 || bytes_per_pixel < 2 ||
      bytes_per_pixel > 4) {
    return std::unexpected(
        backend::CaptureError(fmt::format("unsupported X pixel format (depth {})", reply->depth)));
  }

  const std::size_t bits_per_row = std::size_t{monitor.width} * format->bits_per_pixel;
  const std::size_t pad = format->scanline_pad;
  const std::size_t stride = (bits_per_row + pad - 1) / pad * pad / 8;
  const std::uint8_t* data = xcb_get_image_data(reply.get());
  if (static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) < stride * monitor.height) {
    return std::unexpected(backend::CaptureError("the X server sent fewer pixels than asked for"));
  }

  const Channel red(visual->red_mask), green(visual->green_mask), blue(visual->blue_mask);
  const bool msb_first = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  Image image = Image::black(monitor.width, monitor.height);
  std::uint8_t* out = image.rgb.data();
  for (std::uint32_t row = 0; row < monitor.height; ++row) {
    const std::uint8_t* in = data + row * stride;
    for (std::uint32_t column = 0; column < monitor.width; ++column, in += bytes_per_pixel) {
      std::uint32_t pixel = 0;
      for (int i = 0; i < bytes_per_pixel; ++i) {
        const int byte = msb_first ? i : bytes_per_pixel - 1 - i;
        pixel = pixel << 8 | in[byte];
      }
      *out++ = red(pixel);
      *out++ = green(pixel);
      *out++ = blue(pixel);
    }
  }
  return image;
}

}  // namespace kelozarne::screenshot::imp
