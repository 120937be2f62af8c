/*
 * Builds the status-bar item from a fixed menu and the bundled icon, then carries each new State
 * into the menu items, tooltip and title. create makes the four items and installs the
 * process-wide handler that maps item ids to Commands before the icon is built. update skips any
 * state equal to last_.
 */
#include "tray/tray.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "assets/assets.hpp"

namespace kelozarne::tray {

namespace {

// Faults in the program's own data are never returned as errors: they print and abort.
[[noreturn]] void defect(std::string_view text) {
  fmt::print(stderr, "{}\n", text);
  std::abort();
}

// Aborts on a decode error or when the decoded buffer does not fit its size.
native::Pixels icon_pixels() {
  auto pixels = native::decode_png(assets::tray_icon_png());
  if (!pixels)
    defect(pixels.error());
  if (!native::valid_icon(*pixels))
    defect("valid tray icon");
  return std::move(*pixels);
}

}  // namespace

std::expected<Tray, backend::ErrorChain> Tray::create(ui::Sender<Command> commands) {
  native::MenuItem status_item("Starting…", false);
  native::MenuItem toggle_item(CLOCK_IN, false);
  native::MenuItem open_item("Open KeloZarne", true);
  native::MenuItem quit_item("Quit KeloZarne", true);
  native::Menu menu;
  if (auto appended = menu.append_items(
          {status_item, native::Separator{}, toggle_item, open_item, native::Separator{}, quit_item});
      !appended)
    return std::unexpected(std::move(appended.error()));

  // The facility may report on any thread: the handler touches only its own copies and the channel,
  // whose send never waits. A closed channel drops the command.
  native::set_event_handler([toggle = toggle_item.id(), open = open_item.id(), quit = quit_item.id(),
                             commands = std::move(commands)](std::string_view id) {
    // Ids match against captured copies. The status item, an unknown id or an empty id sends
    // nothing.
    if (id == toggle)
      commands.send(Command::Toggle);
    else if (id == open)
      commands.send(Command::Open);
    else if (id == quit)
      commands.send(Command::Quit);
  });

  // icon_pixels may abort here, after the handler is already installed.
  auto icon = native::Icon::build(std::move(menu), "KeloZarne", icon_pixels(), open_item.id());
  if (!icon)
    return std::unexpected(std::move(icon.error()));
  // Only the status and toggle items are kept, because update rewrites only these two.
  return Tray(std::move(*icon), std::move(status_item), std::move(toggle_item));
}

void Tray::update(const State& state) {
  if (state == last_)
    return;
  status_item_.set_text(state.status);
  // With no toggle, for example while a clock-out is in flight, the item reads CLOCK_IN and is
  // disabled.
  toggle_item_.set_text(state.toggle.value_or(CLOCK_IN));
  toggle_item_.set_enabled(state.toggle.has_value());
  (void)icon_.set_tooltip(fmt::format("KeloZarne · {}", state.status));
  icon_.set_title(state.title);
  // Stored last, after every setter, so the next equal push returns at once.
  last_ = state;
}

}  // namespace kelozarne::tray
