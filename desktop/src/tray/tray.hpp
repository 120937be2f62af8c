#pragma once

#include <expected>

#include "backend/error_chain.hpp"
#include "tray/command.hpp"
#include "tray/native.hpp"
#include "tray/state.hpp"
#include "ui/channel.hpp"

// The status-bar item: an icon with a menu of a status line, "Clock in"/"Clock out",
// "Open KeloZarne" and "Quit KeloZarne". The controller pushes `State`s in; the menu sends `Command`s
// out over the command channel. UI thread only; the controller owns the one `Tray`.
namespace kelozarne::tray {

class Tray {
 public:
  // Builds the menu, installs the process-wide menu-event handler (which takes `commands`) and shows
  // the icon. An error is the facility's own, without context. A bundled icon that does not decode
  // stops the program: it is a defect of the program's own data.
  static std::expected<Tray, backend::ErrorChain> create(ui::Sender<Command> commands);

  // Shows `state` unless it equals the last one shown; identical pushes cost one comparison.
  void update(const State& state);

  // Whether a tray host shows the item at this moment; hosts may start and stop at any time.
  bool shown() const { return icon_.shown(); }

  const native::Icon& icon() const { return icon_; }
  const native::MenuItem& status_item() const { return status_item_; }
  const native::MenuItem& toggle_item() const { return toggle_item_; }
  const State& last() const { return last_; }

 private:
  Tray(native::Icon icon, native::MenuItem status_item, native::MenuItem toggle_item)
      : icon_(std::move(icon)), status_item_(std::move(status_item)), toggle_item_(std::move(toggle_item)) {}

  native::Icon icon_;
  native::MenuItem status_item_;  // created disabled, never enabled
  native::MenuItem toggle_item_;
  State last_;  // empty status at first, so the first push is always shown
};

}  // namespace kelozarne::tray
