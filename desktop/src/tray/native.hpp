#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "backend/error_chain.hpp"

// The platform's status-bar icon and menu facility, on Qt's system tray (an XEmbed or
// StatusNotifier tray host of the desktop). Nothing outside this seam includes Qt.
//
// Everything here runs on the UI thread, after the UI application exists, except
// `set_event_handler` and `deliver_menu_event`, which may be called from any thread.
namespace kelozarne::tray::native {

// Pixels of an image: 8 bits per channel, RGBA, row by row.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// Decodes a PNG with the decoder's default settings. The error names the step that failed:
// "bundled tray icon is a PNG" (header and image information) or "decode tray icon" (image data),
// followed by the decoder's own words.
std::expected<Pixels, std::string> decode_png(std::span<const std::byte> png);

// Whether the facility takes `pixels` as an icon: exactly width × height pixels of 4 bytes.
bool valid_icon(const Pixels& pixels);

// The shape of `glyph` (its alpha) in white with a black rim when `light`, else in black with a white
// rim: either reads on a panel of any colour, the one that suits the panel best. The bundled icon is
// black, and hosts that draw pixels draw them as they are.
Pixels outlined_variant(const Pixels& glyph, bool light);

// A menu item. Copies are handles of the same item; the item lives while a handle or a menu holding
// it does. Texts are shown as given: "&" is a character, not a keyboard mnemonic.
class MenuItem {
 public:
  // No keyboard shortcut; the facility assigns the identifier.
  MenuItem(std::string_view text, bool enabled);

  const std::string& id() const;
  void set_text(std::string_view text);
  void set_enabled(bool enabled);

  // Read back (tests, tools).
  std::string text() const;
  bool enabled() const;

  struct Impl;

 private:
  friend class Menu;
  std::shared_ptr<Impl> impl_;
};

struct Separator {};
using MenuEntry = std::variant<MenuItem, Separator>;

class Menu {
 public:
  Menu();
  Menu(Menu&&) noexcept;
  Menu& operator=(Menu&&) noexcept;
  ~Menu();

  // Appends the entries in order; the menu keeps them for its life.
  std::expected<void, backend::ErrorChain> append_items(std::vector<MenuEntry> entries);
  // The entries' texts top to bottom, "" for a separator (tests, tools).
  std::vector<std::string> texts() const;
  // Global screen rectangle {x, y, width, height} of entry `index` while the menu is open.
  std::optional<std::array<int, 4>> shown_rect(std::size_t index) const;

  struct Impl;

 private:
  friend class Icon;
  std::unique_ptr<Impl> impl_;
};

// The one process-wide menu-event handler: receives the identifier of each chosen item. Replaces any
// earlier handler.
void set_event_handler(std::function<void(std::string_view id)> handler);
// Hands an event to the handler, as the facility does when an item is chosen.
void deliver_menu_event(std::string_view id);

// The status-bar icon; it owns its menu.
class Icon {
 public:
  // Fails when the desktop can never show the icon (no X11 and no session bus). Where a
  // StatusNotifierWatcher runs on the session bus the icon is a StatusNotifierItem of our own, which
  // offers the title as a label (only GNOME's AppIndicator extension draws it); elsewhere an XEmbed tray
  // icon. It follows the watcher as it starts and stops, also one that starts after the application,
  // and on X11 moves into each XEmbed tray host that starts later. On X11 `build` does not
  // wait for the session bus: the item goes to its host once the bus has told whether a watcher runs
  // (until then `host()` is None), and to the XEmbed hosts when the bus cannot be reached. `pixels`
  // must be a valid icon; its shape is shown in the variant that suits the panel (XEmbed) or the
  // desktop's colour scheme (StatusNotifier hosts that draw pixels), and StatusNotifier hosts that
  // colour icons for their panel get the same shape by name from the icon theme. A left click
  // on an XEmbed icon opens the menu; a StatusNotifier host's primary activation chooses the item
  // `primary_item`.
  static std::expected<Icon, backend::ErrorChain> build(Menu menu, std::string_view tooltip,
                                                        const Pixels& pixels, std::string_view primary_item);
  Icon(Icon&&) noexcept;
  Icon& operator=(Icon&&) noexcept;
  ~Icon();

  std::expected<void, backend::ErrorChain> set_tooltip(std::string_view tooltip);
  // The text beside the icon (none: no text), where the host draws one: of the StatusNotifier hosts
  // tried only GNOME's AppIndicator extension does; Plasma 5.27, Xfce, LXQt, Waybar and the XEmbed hosts
  // show the icon alone, and the tooltip and the menu's status line carry the same figures.
  void set_title(std::optional<std::string_view> title);

  // Read back (tests, tools).
  std::string tooltip() const;
  const std::optional<std::string>& title() const;
  const Menu& menu() const;
  // Global screen rectangle {x, y, width, height} of the icon in the tray; none while not placed.
  std::optional<std::array<int, 4>> shown_rect() const;
  // Whether a tray host shows the icon at this moment.
  bool shown() const;
  // Whether an XEmbed icon shows its light variant, the one for a dark panel (tests, tools).
  bool light() const;
  enum class Host { None, XEmbed, StatusNotifier };
  // Which kind of host the icon is offered to now (tests, tools).
  Host host() const;

  struct Impl;

 private:
  explicit Icon(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelozarne::tray::native
