#include "input/text_input.hpp"

#include <string>
#include <tuple>
#include <vector>

namespace kelozarne::input {

namespace {

// Every action is in the registry before start-up runs.
const std::tuple<ui::RegisterAction<Backspace>, ui::RegisterAction<Delete>, ui::RegisterAction<Left>,
                 ui::RegisterAction<Right>, ui::RegisterAction<SelectLeft>, ui::RegisterAction<SelectRight>,
                 ui::RegisterAction<SelectAll>, ui::RegisterAction<Home>, ui::RegisterAction<End>,
                 ui::RegisterAction<ShowCharacterPalette>, ui::RegisterAction<Paste>, ui::RegisterAction<Cut>,
                 ui::RegisterAction<Copy>>
    registered;

// The command key's strokes follow the platform's command modifier word.
std::string command(char letter) {
  return std::string(ui::command_modifier) + "-" + letter;
}

}  // namespace

TextInput TextInput::create(std::string_view placeholder, bool masked, ui::Context<TextInput>& cx) {
  TextInput field;
  field.focus_handle = cx.focus_handle();
  field.placeholder = std::string(placeholder);
  field.masked = masked;
  return field;
}

void TextInput::reset() {
  content.clear();
  selected_range = {};
  selection_reversed = false;
  marked_range.reset();
  last_layout.reset();
  last_bounds.reset();
  is_selecting = false;
}

void bind_keys(ui::App& app) {
  const std::string context(key_context);
  std::vector<ui::KeyBinding> bindings;
  bindings.push_back(ui::KeyBinding::create("backspace", Backspace{}, context));
  bindings.push_back(ui::KeyBinding::create("delete", Delete{}, context));
  bindings.push_back(ui::KeyBinding::create("left", Left{}, context));
  bindings.push_back(ui::KeyBinding::create("right", Right{}, context));
  bindings.push_back(ui::KeyBinding::create("shift-left", SelectLeft{}, context));
  bindings.push_back(ui::KeyBinding::create("shift-right", SelectRight{}, context));
  bindings.push_back(ui::KeyBinding::create(command('a'), SelectAll{}, context));
  bindings.push_back(ui::KeyBinding::create(command('v'), Paste{}, context));
  bindings.push_back(ui::KeyBinding::create(command('c'), Copy{}, context));
  bindings.push_back(ui::KeyBinding::create(command('x'), Cut{}, context));
  bindings.push_back(ui::KeyBinding::create("home", Home{}, context));
  bindings.push_back(ui::KeyBinding::create("end", End{}, context));
  bindings.push_back(ui::KeyBinding::create("ctrl-cmd-space", ShowCharacterPalette{}, context));
  app.bind_keys(std::move(bindings));
}

}  // namespace kelozarne::input
