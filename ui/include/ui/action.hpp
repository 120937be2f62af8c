#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "ui/error.hpp"

// Named actions, key strokes and key bindings.
//
// An action is a value dispatched by a key binding (or by code) to the focused element's path. Unit
// actions carry no data:
//
//   struct Submit : ui::UnitAction<Submit> { static constexpr std::string_view action_name = "app::Submit";
//   }; static const ui::RegisterAction<Submit> submit_registered;  // at load time, in a source that is
//   linked
namespace ui {

class Action {
 public:
  virtual ~Action() = default;
  virtual std::string_view name() const = 0;
  virtual std::type_index type() const = 0;
  virtual std::unique_ptr<Action> clone() const = 0;
  // Same action type (unit actions carry nothing else).
  virtual bool equals(const Action& other) const { return type() == other.type(); }
};

template <class A>
class UnitAction : public Action {
 public:
  std::string_view name() const override { return A::action_name; }
  std::type_index type() const override { return typeid(A); }
  std::unique_ptr<Action> clone() const override { return std::make_unique<A>(); }
  friend bool operator==(const A&, const A&) { return true; }
};

// ---- the registry, filled before main runs ----
struct ActionRecord {
  std::string_view name;
  std::type_index type;
  // Builds the action from a JSON text; unit actions ignore it and always succeed.
  std::expected<std::unique_ptr<Action>, Error> (*build)(std::string_view json);
};

void register_action(ActionRecord record);
std::optional<ActionRecord> find_action(std::string_view name);
std::vector<std::string_view> action_names();
std::expected<std::unique_ptr<Action>, Error> build_action(std::string_view name, std::string_view json);

template <class A>
struct RegisterAction {
  RegisterAction() {
    register_action({A::action_name, typeid(A), [](std::string_view) {
                       return std::expected<std::unique_ptr<Action>, Error>(std::make_unique<A>());
                     }});
  }
};

// ---- key strokes ----
struct Modifiers {
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool platform = false;  // the Super/Windows key; "cmd" in a stroke
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// The modifier word of the platform's command key in a stroke: "cmd" on macOS, "ctrl" here.
inline constexpr std::string_view command_modifier = "ctrl";

// One key press: "enter", "shift-left", "ctrl-a", "ctrl-cmd-space". The key is lower-case.
struct Keystroke {
  Modifiers modifiers;
  std::string key;
  // The text the press types, if any (not part of matching).
  std::string key_char;

  static std::expected<Keystroke, Error> parse(std::string_view text);
  std::string to_string() const;
  bool matches(const Keystroke& typed) const { return modifiers == typed.modifiers && key == typed.key; }
};

// A stroke bound to an action, optionally only inside elements of a key context.
class KeyBinding {
 public:
  template <class A>
  static KeyBinding create(std::string_view stroke, A action, std::optional<std::string> context = {}) {
    return KeyBinding(stroke, std::make_unique<A>(std::move(action)), std::move(context));
  }
  KeyBinding(std::string_view stroke, std::unique_ptr<Action> action, std::optional<std::string> context);

  // A stroke that does not parse leaves the binding inert (it never matches).
  const std::optional<Keystroke>& keystroke() const { return keystroke_; }
  const Action& action() const { return *action_; }
  const std::optional<std::string>& context() const { return context_; }

 private:
  std::optional<Keystroke> keystroke_;
  std::shared_ptr<const Action> action_;
  std::optional<std::string> context_;
};

}  // namespace ui
