/*
 * Keeps a process-wide registry of action records that maps action names to builders, and turns
 * key-stroke text into a `Keystroke` and back. Records are appended under a mutex by
 * `register_action`. `find_action` and `build_action` read them later, and the first record with a
 * given name is the one used. `KeyBinding` pairs a parsed stroke with an action and an optional
 * context.
 */
#include "ui/action.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <mutex>

namespace ui {

namespace {
// Filled by static initialisers before main; read afterwards.
std::vector<ActionRecord>& registry() {
  // A function-local static is built on first use, so registrations made by static initialisers in
  // other translation units find it constructed whatever order those initialisers run in.
  static std::vector<ActionRecord> records;
  return records;
}
std::mutex& registry_mutex() {
  static std::mutex m;
  return m;
}
}  // namespace

void register_action(ActionRecord record) {
  std::lock_guard lock(registry_mutex());
  registry().push_back(record);
}

// Linear scan that returns a copy of the first matching record, so a later record registered under
// the same name is never found.
std::optional<ActionRecord> find_action(std::string_view name) {
  std::lock_guard lock(registry_mutex());
  for (const auto& r : registry()) {
    if (r.name == name)
      return r;
  }
  return std::nullopt;
}

std::vector<std::string_view> action_names() {
  std::lock_guard lock(registry_mutex());
  std::vector<std::string_view> names;
  for (const auto& r : registry())
    names.push_back(r.name);
  return names;
}

std::expected<std::unique_ptr<Action>, Error> build_action(std::string_view name, std::string_view json) {
  auto record = find_action(name);
  if (!record)
    return std::unexpected(Error{fmt::format("no action named \"{}\"", name)});
  return record->build(json);
}

// Trace: "ctrl-shift-a" sets control and shift and leaves key "a"; "ctrl--" stops at the final
// dash and gives key "-"; "-a" yields an empty word and fails as an unknown modifier; "" fails as
// naming no key.
std::expected<Keystroke, Error> Keystroke::parse(std::string_view text) {
  Keystroke k;
  std::string_view rest = text;
  // Every part but the last is a modifier; a stroke of "-" alone is the minus key.
  while (true) {
    auto dash = rest.find('-');
    if (dash == std::string_view::npos || dash + 1 == rest.size())
      break;
    std::string_view word = rest.substr(0, dash);
    if (word == "ctrl") {
      k.modifiers.control = true;
    } else if (word == "alt") {
      k.modifiers.alt = true;
    } else if (word == "shift") {
      k.modifiers.shift = true;
    } else if (word == "cmd" || word == "super" || word == "win") {
      k.modifiers.platform = true;
    } else {
      return std::unexpected(Error{fmt::format("unknown modifier \"{}\" in key stroke \"{}\"", word, text)});
    }
    rest = rest.substr(dash + 1);
  }
  if (rest.empty())
    return std::unexpected(Error{fmt::format("key stroke \"{}\" names no key", text)});
  k.key = std::string(rest);
  return k;
}

// Modifiers come out in a fixed order, and every platform spelling prints as "cmd", so "super-x"
// prints as "cmd-x".
std::string Keystroke::to_string() const {
  std::string out;
  if (modifiers.control)
    out += "ctrl-";
  if (modifiers.alt)
    out += "alt-";
  if (modifiers.shift)
    out += "shift-";
  if (modifiers.platform)
    out += "cmd-";
  return out + key;
}

KeyBinding::KeyBinding(std::string_view stroke, std::unique_ptr<Action> action,
                       std::optional<std::string> context)
    : action_(std::move(action)), context_(std::move(context)) {
  auto parsed = Keystroke::parse(stroke);
  // Without assertions, a stroke that fails to parse leaves `keystroke_` default-constructed.
  assert(parsed && "key binding with a stroke that does not parse");
  if (parsed)
    keystroke_ = std::move(*parsed);
}

}  // namespace ui
