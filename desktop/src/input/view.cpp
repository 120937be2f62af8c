#include <functional>

#include "input/text_element.hpp"
#include "input/text_input.hpp"

namespace kelozarne::input {

namespace {

const ui::Color border_color = ui::rgb(0xCBD7CC);

template <class... A>
ui::Div on_actions(ui::Div box, ui::Context<TextInput>& cx,
                   void (TextInput::*... handlers)(const A&, ui::Window&, ui::Context<TextInput>&)) {
  // Each builder call adds to `box` itself and hands it back; assigning that back would self-move.
  (static_cast<void>(std::move(box).on_action<A>(cx.listener<A>(std::mem_fn(handlers)))), ...);
  return box;
}

}  // namespace

ui::AnyElement TextInput::render(ui::Window&, ui::Context<TextInput>& cx) {
  ui::Div outer = on_actions(
      ui::div().flex().key_context(std::string(key_context)).track_focus(focus_handle).cursor_text(), cx,
      &TextInput::backspace, &TextInput::delete_, &TextInput::left, &TextInput::right,
      &TextInput::select_left, &TextInput::select_right, &TextInput::select_all, &TextInput::home,
      &TextInput::end, &TextInput::show_character_palette, &TextInput::paste, &TextInput::cut,
      &TextInput::copy);
  return std::move(outer)
      .on_mouse_down(ui::MouseButton::Left,
                     cx.listener<ui::MouseDownEvent>(std::mem_fn(&TextInput::on_mouse_down)))
      .on_mouse_up(ui::MouseButton::Left, cx.listener<ui::MouseUpEvent>(std::mem_fn(&TextInput::on_mouse_up)))
      .on_mouse_up_out(ui::MouseButton::Left,
                       cx.listener<ui::MouseUpEvent>(std::mem_fn(&TextInput::on_mouse_up)))
      .on_mouse_move(cx.listener<ui::MouseMoveEvent>(std::mem_fn(&TextInput::on_mouse_move)))
      .line_height(ui::px(22))
      .text_size(ui::px(15))
      .child(ui::div()
                 .w_full()
                 .h(ui::px(40))
                 .pt(ui::px(9))
                 .pb(ui::px(9))
                 .px(ui::px(12))
                 .bg(ui::white())
                 .border_1()
                 .border_color(border_color)
                 .rounded(ui::px(6))
                 .child(TextElement(cx.entity())));
}

}  // namespace kelozarne::input
