#pragma once

#include <string>

#include "ui/element.hpp"

namespace kelozarne::input {
class TextInput;
}

// The small builders that give every control of the window its look. They hold no state; each returns
// an element the caller may extend with more style, children and handlers.
namespace kelozarne::app {

// A filled button carrying `id` (so the caller can attach its click handler). A disabled button only
// looks disabled: 55 % opacity, no hover, arrow cursor.
ui::Div button(std::string id, std::string label, bool destructive, bool disabled);

// A small upper-case caption; the text is shown exactly as given.
ui::Div eyebrow(std::string text);

// Accent-coloured text carrying `id`, underlined while the pointer is over it.
ui::Div link(std::string id, std::string label);

// A caption above a text field.
ui::Div field(std::string label, const ui::Entity<input::TextInput>& input);

// A white rounded box with a hairline border; the caller adds its layout.
ui::Div panel();

}  // namespace kelozarne::app
