#pragma once
// The X11 side of the capture: a private xcb connection, the RandR monitors, the root window's pixels.
#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

#include "backend/error_chain.hpp"
#include "screenshot/image.hpp"

struct xcb_connection_t;

namespace kelozarne::screenshot::imp {

struct Monitor {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

class Display {
 public:
  // Connects to the server named by DISPLAY. Fails with the connection's own reason.
  static std::expected<Display, backend::ErrorChain> open();

  // The active RandR monitors, or the whole root window as one monitor when RandR lists none.
  std::expected<std::vector<Monitor>, backend::ErrorChain> monitors() const;

  // The monitor's rectangle of the root window as 8-bit RGB rows, fetched from the server a band ahead
  // of the reader. They read through this connection, which must outlive them.
  std::expected<std::unique_ptr<Rows>, backend::ErrorChain> rows(const Monitor& monitor) const;

 private:
  struct Disconnect {
    void operator()(xcb_connection_t* connection) const;
  };
  Display(xcb_connection_t* connection, int screen_number);

  std::unique_ptr<xcb_connection_t, Disconnect> connection_;
  int screen_number_ = 0;
};

}  // namespace kelozarne::screenshot::imp
