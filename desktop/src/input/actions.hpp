#pragma once

#include <string_view>

#include "ui/action.hpp"

// The text field's editing actions: unit values, bound to keys in the "TextInput" key context.
namespace kelozarne::input {

// Where the field's key bindings apply: the field's view carries this key context.
inline constexpr std::string_view key_context = "TextInput";

// Each action is registered by name with the UI layer's registry when the program is loaded.
#define KELOZARNE_INPUT_ACTION(Name)                                      \
  struct Name : ui::UnitAction<Name> {                                    \
    static constexpr std::string_view action_name = "text_input::" #Name; \
  }

KELOZARNE_INPUT_ACTION(Backspace);
KELOZARNE_INPUT_ACTION(Delete);
KELOZARNE_INPUT_ACTION(Left);
KELOZARNE_INPUT_ACTION(Right);
KELOZARNE_INPUT_ACTION(SelectLeft);
KELOZARNE_INPUT_ACTION(SelectRight);
KELOZARNE_INPUT_ACTION(SelectAll);
KELOZARNE_INPUT_ACTION(Home);
KELOZARNE_INPUT_ACTION(End);
KELOZARNE_INPUT_ACTION(ShowCharacterPalette);
KELOZARNE_INPUT_ACTION(Paste);
KELOZARNE_INPUT_ACTION(Cut);
KELOZARNE_INPUT_ACTION(Copy);

#undef KELOZARNE_INPUT_ACTION

}  // namespace kelozarne::input
