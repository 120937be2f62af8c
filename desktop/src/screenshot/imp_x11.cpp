/*
 * Reads the pixels of X11 monitors row by row over xcb and turns them into 8-bit RGB.
 * Display::open connects and checks the screen. monitors() asks RandR 1.5 for the monitor list and
 * falls back to the whole root window. rows() hands out a Grab for one monitor. A Grab fetches its
 * monitor in horizontal bands with GetImage, keeping the next band's request in flight ahead of
 * the reader. On the first reply it builds a Converter from that reply's depth and visual, and
 * each read() converts one row.
 */
#include <fmt/format.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <optional>
#include <vector>

#include "screenshot/imp.hpp"

namespace kelozarne::screenshot::imp {

namespace {

// xcb allocates its replies with malloc, so they are released with std::free.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> owned(T* reply) {
  return Reply<T>(reply, &std::free);
}

// Turns an xcb connection error code into a message. A parse error is split into two cases:
// DISPLAY unset or empty, and DISPLAY set but unparseable.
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

// Steps through the setup's screens `number` times. It returns nullptr when the number is past the
// last screen.
const xcb_screen_t* screen_of(xcb_connection_t* connection, int number) {
  auto it = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (; it.rem != 0 && number > 0; --number) {
    xcb_screen_next(&it);
  }
  return it.rem != 0 ? it.data : nullptr;
}

// Searches the visuals of every allowed depth; nullptr when no visual has that id.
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

// The first pixmap format listed for that depth, or nullptr.
const xcb_format_t* format_of(const xcb_setup_t* setup, std::uint8_t depth) {
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem != 0; xcb_format_next(&it)) {
    if (it.data->depth == depth) {
      return it.data;
    }
  }
  return nullptr;
}

// One colour channel of a TrueColor or DirectColor pixel, widened to 8 bits through a table made once
// per capture, so the per-pixel work is a mask, a shift and a look-up.
class Channel {
 public:
  // Worked example for mask 0xF800 (red in 16-bit 565): shift 11, width 5, max 31. The table
  // entries are v·255/31, so 31 maps to 255 and 16 maps to 131.
  explicit Channel(std::uint32_t mask) : mask_(mask), shift_(mask == 0 ? 0 : std::countr_zero(mask)) {
    // A channel wider than 16 bits (no known visual has one) is read by its top 16.
    const int width = mask == 0 ? 1 : std::bit_width(mask >> shift_);
    // Moves the shift up so that only the top 16 bits are looked up. For example, a 20-bit mask
    // starting at bit 0 gets shift 4 and max 0xFFFF.
    if (width > 16) {
      shift_ += width - 16;
    }
    // The 0xFFFF cap keeps the table at no more than 65536 entries.
    const std::uint32_t max = mask == 0 ? 1 : (mask >> shift_) & 0xFFFF;
    table_.resize(std::size_t{max} + 1);
    for (std::uint32_t value = 0; value <= max; ++value) {
      table_[value] = static_cast<std::uint8_t>(std::uint64_t{value} * 255 / max);
    }
    // Narrows the mask to exactly the bits the table covers, so the index in operator() never
    // exceeds max.
    mask_ = std::uint32_t{max} << shift_;
  }
  std::uint8_t operator()(std::uint32_t pixel) const { return table_[(pixel & mask_) >> shift_]; }

 private:
  std::uint32_t mask_;
  int shift_;
  std::vector<std::uint8_t> table_;
};

// Builds each pixel value from Bytes bytes in the server's image byte order: with MsbFirst, p[0]
// is the most significant byte. For example, two LSB-first bytes 0x1F, 0xF8 give 0xF81F. Input
// rows advance by in_stride, while output is written as packed 3-byte pixels with no row padding.
template <int Bytes, bool MsbFirst>
void convert_rows(const std::uint8_t* in, std::size_t in_stride, std::uint8_t* out, std::uint32_t width,
                  std::uint32_t rows, const Channel& red, const Channel& green, const Channel& blue) {
  for (std::uint32_t row = 0; row < rows; ++row, in += in_stride) {
    const std::uint8_t* p = in;
    for (std::uint32_t column = 0; column < width; ++column, p += Bytes) {
      std::uint32_t pixel = 0;
      for (int i = 0; i < Bytes; ++i) {
        pixel = pixel << 8 | p[MsbFirst ? i : Bytes - 1 - i];
      }
      out[0] = red(pixel);
      out[1] = green(pixel);
      out[2] = blue(pixel);
      out += 3;
    }
  }
}

// The usual 24-bit depth in 32-bit pixels, least significant byte first: blue, green, red, padding.
// Where the processor has AVX2 the compiler's byte shuffles do 8 pixels at a time, several times
// faster than the baseline's one by one; the loader picks the copy once.
__attribute__((target_clones("avx2", "default"))) void convert_bgrx_rows(const std::uint8_t* in,
                                                                         std::size_t in_stride,
                                                                         std::uint8_t* out,
                                                                         std::uint32_t width,
                                                                         std::uint32_t rows) {
  // The fourth byte of each input pixel is skipped.
  for (std::uint32_t row = 0; row < rows; ++row, in += in_stride) {
    const std::uint8_t* p = in;
    for (std::uint32_t column = 0; column < width; ++column, p += 4, out += 3) {
      out[0] = p[2];
      out[1] = p[1];
      out[2] = p[0];
    }
  }
}

// Rows of X pixels of one format into 8-bit RGB; the format picks the loop once, not per pixel.
class Converter {
 public:
  // variant_ encodes the pixel size and byte order as bytes·2 + msb: 2 bytes gives 4 or 5, 3 bytes
  // gives 6 or 7, and 4 bytes gives 8 or 9. bgrx_ takes the fast path only for LSB-first 4-byte
  // pixels whose masks are exactly 8 bits each, in red-green-blue order.
  Converter(int bytes_per_pixel, bool msb_first, const xcb_visualtype_t& visual)
      : variant_(bytes_per_pixel * 2 + (msb_first ? 1 : 0)),
        bgrx_(bytes_per_pixel == 4 && !msb_first && visual.red_mask == 0xFF0000 &&
              visual.green_mask == 0xFF00 && visual.blue_mask == 0xFF),
        red_(visual.red_mask),
        green_(visual.green_mask),
        blue_(visual.blue_mask) {}

  void operator()(const std::uint8_t* in, std::size_t in_stride, std::uint8_t* out, std::uint32_t width,
                  std::uint32_t rows) const {
    if (bgrx_) {
      convert_bgrx_rows(in, in_stride, out, width, rows);
      return;
    }
    const auto run = [&]<int Bytes, bool Msb>() {
      convert_rows<Bytes, Msb>(in, in_stride, out, width, rows, red_, green_, blue_);
    };
    // fetch() admits only 2 to 4 bytes per pixel, so the default case is variant 9: 4-byte pixels,
    // MSB first.
    switch (variant_) {
      case 4:
        run.template operator()<2, false>();
        break;
      case 5:
        run.template operator()<2, true>();
        break;
      case 6:
        run.template operator()<3, false>();
        break;
      case 7:
        run.template operator()<3, true>();
        break;
      case 8:
        run.template operator()<4, false>();
        break;
      default:
        run.template operator()<4, true>();
        break;
    }
  }

 private:
  int variant_;
  bool bgrx_;
  Channel red_, green_, blue_;
};

// Rows fetched per request: the server's answer for a whole screen would be one allocation of many
// megabytes inside xcb, which malloc would keep in this thread's arena; bands of this size stay small.
constexpr std::size_t band_bytes = 256 * 1024;

// A monitor's rows in bands, each asked for a band ahead of the reader.
class Grab final : public Rows {
 public:
  // Rows per band are 256 KiB divided by (width·4), clamped to between 1 and the height. For
  // example, a 1920-wide monitor gets 34 rows per band. The first band is requested during
  // construction, so the members request() reads are declared, and therefore initialised, before
  // pending_.
  Grab(xcb_connection_t* connection, const xcb_screen_t* screen, const Monitor& monitor)
      : Rows(monitor.width, monitor.height),
        c_(connection),
        screen_(screen),
        monitor_(monitor),
        band_rows_(static_cast<std::uint32_t>(
            std::clamp<std::size_t>(band_bytes / (std::size_t{monitor.width} * 4), 1, monitor.height))),
        pending_(request(0)) {}

  // A band asked for and not read would otherwise wait in the connection.
  ~Grab() override {
    // Only a request that was sent and never waited on is discarded; fetch() empties pending_
    // before it waits.
    if (pending_) {
      xcb_discard_reply(c_, pending_->sequence);
    }
  }

  // Rows come out top to bottom only. next_ and band_end_ both start at 0, so the first read
  // triggers a fetch. `row` receives width × 3 bytes.
  std::expected<void, backend::ErrorChain> read(std::uint8_t* row) override {
    if (next_ == band_end_) {
      if (auto fetched = fetch(); !fetched) {
        return fetched;
      }
    }
    (*convert_)(xcb_get_image_data(band_.get()) + (next_ - band_top_) * stride_, stride_, row, width(), 1);
    ++next_;
    return {};
  }

 private:
  // A plane mask with every bit set reads all planes. The last band is trimmed to the rows left:
  // for a height of 1080 with 34-row bands, the last request starts at 1054 and asks for 26 rows.
  xcb_get_image_cookie_t request(std::uint32_t top) const {
    return xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root, static_cast<std::int16_t>(monitor_.x),
                         static_cast<std::int16_t>(monitor_.y + static_cast<std::int32_t>(top)),
                         static_cast<std::uint16_t>(monitor_.width),
                         static_cast<std::uint16_t>(std::min(band_rows_, monitor_.height - top)), UINT32_MAX);
  }

  // The band asked for last, and the next one asked for.
  std::expected<void, backend::ErrorChain> fetch() {
    // The cookie is taken out and pending_ cleared because pending_ is about to hold the next
    // band's request. Only that next request may be discarded by the destructor.
    const xcb_get_image_cookie_t current = *pending_;
    pending_.reset();
    band_top_ = next_;
    band_end_ = std::min(next_ + band_rows_, height());
    // Asked for before waiting on this band, so that the request goes out with the wait and the server
    // makes the next band while this one is converted and scaled.
    if (band_end_ < height()) {
      pending_ = request(band_end_);
    }
    // xcb sets either the reply or the error. When both are null, the connection itself has
    // failed, and its code is reported instead.
    xcb_generic_error_t* raw_error = nullptr;
    band_ = owned(xcb_get_image_reply(c_, current, &raw_error));
    auto error = owned(raw_error);
    if (!band_) {
      return std::unexpected(backend::CaptureError(
          error ? fmt::format("the X server refused to read {} × {} pixels at ({}, {}) (X error {})",
                              monitor_.width, monitor_.height, monitor_.x, monitor_.y, error->error_code)
                : connection_failure(xcb_connection_has_error(c_))));
    }
    // The converter and stride come from the first reply only; later bands are read with the same
    // format.
    if (!convert_) {
      const xcb_setup_t* setup = xcb_get_setup(c_);
      const xcb_format_t* format = format_of(setup, band_->depth);
      const xcb_visualtype_t* visual =
          visual_of(screen_, band_->visual != 0 ? band_->visual : screen_->root_visual);
      const bool direct = visual != nullptr && (visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                                                visual->_class == XCB_VISUAL_CLASS_DIRECT_COLOR);
      const int bytes_per_pixel = format != nullptr ? format->bits_per_pixel / 8 : 0;
      if (!direct || format == nullptr || format->bits_per_pixel % 8 != 0 || bytes_per_pixel < 2 ||
          bytes_per_pixel > 4) {
        return std::unexpected(
            backend::CaptureError(fmt::format("unsupported X pixel format (depth {})", band_->depth)));
      }
      const std::size_t bits_per_row = std::size_t{monitor_.width} * format->bits_per_pixel;
      const std::size_t pad = format->scanline_pad;
      // Bits per row are rounded up to the scanline pad, then converted to bytes. For example,
      // width 1366 at 24 bpp with a pad of 32 gives 32784 bits, rounded up to 32800, which is 4100
      // bytes.
      stride_ = (bits_per_row + pad - 1) / pad * pad / 8;
      convert_.emplace(bytes_per_pixel, setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST, *visual);
    }
    // Every row of the band must be present before read() indexes into it by stride.
    if (static_cast<std::size_t>(xcb_get_image_data_length(band_.get())) <
        stride_ * (band_end_ - band_top_)) {
      return std::unexpected(backend::CaptureError("the X server sent fewer pixels than asked for"));
    }
    return {};
  }

  xcb_connection_t* c_;
  const xcb_screen_t* screen_;
  Monitor monitor_;
  std::uint32_t band_rows_;
  // Empty once the last band has been requested, or while a fetch is waiting.
  std::optional<xcb_get_image_cookie_t> pending_;
  Reply<xcb_get_image_reply_t> band_{nullptr, &std::free};
  std::uint32_t band_top_ = 0;
  std::uint32_t band_end_ = 0;
  // Index of the next row read() returns, counted from the monitor's top; band_top_ and band_end_
  // use the same numbering.
  std::uint32_t next_ = 0;
  std::optional<Converter> convert_;
  std::size_t stride_ = 0;
};

}  // namespace

void Display::Disconnect::operator()(xcb_connection_t* connection) const {
  xcb_disconnect(connection);
}

Display::Display(xcb_connection_t* connection, int screen_number)
    : connection_(connection), screen_number_(screen_number) {}

// A null display name makes xcb_connect use DISPLAY. The connection is owned by Display from the
// start, so the error returns below also close it.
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

// RandR 1.5 GetMonitors with get_active set lists the active monitors in root-window coordinates.
// When the extension is missing, too old, or lists nothing, the whole screen is used as one
// monitor. The replies are requested without error pointers, so the connection's error state is
// checked at the end.
std::expected<std::vector<Monitor>, backend::ErrorChain> Display::monitors() const {
  xcb_connection_t* c = connection_.get();
  const xcb_screen_t* screen = screen_of(c, screen_number_);
  std::vector<Monitor> result;

  const auto* randr = xcb_get_extension_data(c, &xcb_randr_id);
  if (randr != nullptr && randr->present != 0) {
    // Asks for version 1.5, the first version to have GetMonitors.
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

// GetImage takes 16-bit sizes, and Grab's band arithmetic needs at least one row and one column.
std::expected<std::unique_ptr<Rows>, backend::ErrorChain> Display::rows(const Monitor& monitor) const {
  if (monitor.width == 0 || monitor.height == 0 || monitor.width > UINT16_MAX ||
      monitor.height > UINT16_MAX) {
    return std::unexpected(backend::CaptureError(
        fmt::format("the monitor's size {} × {} cannot be read", monitor.width, monitor.height)));
  }
  return std::make_unique<Grab>(connection_.get(), screen_of(connection_.get(), screen_number_), monitor);
}

}  // namespace kelozarne::screenshot::imp
