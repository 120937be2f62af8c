#include <utility>

#include "app/views/blocks.hpp"
#include "input/text_input.hpp"

namespace kelozarne::app {

ui::Div field(std::string label, const ui::Entity<input::TextInput>& input) {
  return ui::div()
      .flex()
      .flex_col()
      .gap(ui::px(6))
      .child(ui::div().text_size(ui::px(13)).font_weight(600).child(std::move(label)))
      .child(input);
}

}  // namespace kelozarne::app
