#pragma once

#include <string_view>

#include "ui/action.hpp"

// The sign-in form's actions: "enter" submits it and "tab" moves to the next field, both only inside
// the form's key context.
namespace kelozarne::app {

inline constexpr std::string_view sign_in_context = "SignIn";

struct Submit : ui::UnitAction<Submit> {
  static constexpr std::string_view action_name = "zarne_desktop::Submit";
};
struct NextField : ui::UnitAction<NextField> {
  static constexpr std::string_view action_name = "zarne_desktop::NextField";
};

// Registered once, when the program is loaded, by whichever linked source includes this header first.
inline const ui::RegisterAction<Submit> submit_registered;
inline const ui::RegisterAction<NextField> next_field_registered;

}  // namespace kelozarne::app
