/*
 * Builds the whole window each frame from the app's state. The header always shows the wordmark,
 * and adds the user's name and a sign-out control only while a session exists. Below it a body
 * scrolls on its own, so the header stays in place; it holds a column at most 480 px wide whose
 * content depends on the auth state: a "Connecting…" line, the sign-in form, or the tracker view.
 * The sign-in form's button, Submit action and NextField action all go back into `TrackerApp`
 * through `cx.listener`. `render` also moves the keyboard focus to the e-mail field once whenever
 * `focus_email` has been set.
 */
#include <optional>
#include <string>
#include <utility>

#include "app/actions.hpp"
#include "app/tracker_app.hpp"
#include "app/views/blocks.hpp"
#include "app/views/palette.hpp"
#include "app/views/tracker_view.hpp"
#include "app/views/web.hpp"
#include "input/text_input.hpp"

// The window's root view: a fixed header over a scrolling body whose content follows the sign-in state.
namespace kelozarne::app {

namespace {

using Cx = TrackerApp::Cx;

// `user_name` is taken by value so the name can be moved into the header's text.
ui::Div render_header(std::optional<std::string> user_name, Cx& cx) {
  auto header = ui::div()
                    .flex()
                    .flex_row()
                    .items_center()
                    .justify_between()
                    .h(ui::px(56))
                    .px(ui::px(20))
                    .bg(SURFACE)
                    .border_b(ui::px(1))
                    .border_color(LINE)
                    .child(ui::div()
                               .flex()
                               .flex_row()
                               .items_center()
                               .text_size(ui::px(21))
                               .font_weight(600)
                               .child(ui::div().text_color(ACCENT).font_weight(400).child("Kelo"))
                               .child("Zarne"));
  // With no session the right-hand side of the header is left empty, and `justify_between` leaves
  // the wordmark at the left.
  if (user_name) {
    header.child(
        ui::div()
            .flex()
            .flex_row()
            .items_center()
            .gap(ui::px(14))
            .text_size(ui::px(13))
            .child(ui::div().text_color(MUTED).child(std::move(*user_name)))
            // The control keeps its label on one line; a long name gives way instead.
            .child(ui::div()
                       .id("sign-out")
                       .flex_shrink(0)
                       .font_weight(600)
                       .cursor_pointer()
                       .hover(ui::style().text_color(ACCENT))
                       .on_click(cx.listener<ui::ClickEvent>([](TrackerApp& self, const ui::ClickEvent&,
                                                                ui::Window&, Cx& cx) { self.sign_out(cx); }))
                       .child("Sign out")));
  }
  // The header is returned as a plain `ui::Div`, so `render` can still add it as a child.
  return header;
}

// Both the button click and the Submit action call `sign_in`; this function holds no guard of its
// own against a second submit.
ui::AnyElement render_sign_in(const TrackerApp& app, Cx& cx) {
  // The listener is made before the form so that it can be moved into the button's `on_click`.
  auto sign_in = cx.listener<ui::ClickEvent>(
      [](TrackerApp& self, const ui::ClickEvent&, ui::Window&, Cx& cx) { self.sign_in(cx); });
  // The key context limits the Enter and Tab bindings of `sign_in_context` to focus inside this
  // form.
  auto form =
      panel()
          .key_context(std::string(sign_in_context))
          .on_action<Submit>(cx.listener<Submit>(
              [](TrackerApp& self, const Submit&, ui::Window&, Cx& cx) { self.sign_in(cx); }))
          .on_action<NextField>(
              cx.listener<NextField>([](TrackerApp& self, const NextField&, ui::Window& window, Cx& cx) {
                // `next_field` receives the window because moving the focus needs it.
                self.next_field(window, cx);
              }))
          .flex()
          .flex_col()
          .gap(ui::px(16))
          .child(ui::div()
                     .flex()
                     .flex_col()
                     .gap(ui::px(4))
                     .child(ui::div().text_size(ui::px(23)).font_weight(600).child("Welcome back"))
                     .child(ui::div().text_color(MUTED).child("Sign in to track time on this computer.")))
          .child(app.render_message())
          .child(field("Email", app.email))
          .child(field("Password", app.password))
          .child(button("sign-in", app.busy ? "Signing in…" : "Sign in", false, app.busy)
                     .on_click(std::move(sign_in)))
          .child(ui::div()
                     .flex()
                     .flex_row()
                     .justify_between()
                     .text_size(ui::px(13))
                     .child(link("forgot", "Forgot password?").on_click(open_default_server))
                     .child(link("create", "Create an account").on_click(open_default_server)));
  // Compared byte for byte: a configured address that differs only in letter case is still shown.
  if (app.server != DEFAULT_SERVER)
    form.child(ui::div().text_size(ui::px(12)).text_color(MUTED).child("Server: " + app.server));
  // The form is returned as `ui::AnyElement` so `render` can store it in the same variable as the
  // other two states.
  return form;
}

}  // namespace

// Runs on every redraw, so each step here repeats every frame.
ui::AnyElement TrackerApp::render(ui::Window& window, Cx& cx) {
  // `std::exchange` reads the flag and clears it in one step. The focus therefore moves only on
  // the first frame after the flag is set, and later frames leave it where the user put it.
  if (std::exchange(focus_email, false))
    window.focus(email.read(cx).focus_handle);

  // The name is copied out before the content is built, and then moved into the header.
  std::optional<std::string> user_name;
  if (auto signed_in = session())
    user_name = signed_in->user().name;

  ui::AnyElement content;
  // Connecting is checked first. Any state that is neither Connecting nor SignedOut gets the
  // tracker view.
  if (auth.is<Auth::Connecting>()) {
    content = ui::div().text_color(MUTED).child("Connecting…");
  } else if (auth.is<Auth::SignedOut>()) {
    content = render_sign_in(*this, cx);
  } else {
    // The clock is read once per frame, so the timer and the start of the local day agree.
    // `.first` of `local_day` is taken as that day's start in `environment_.zone`.
    std::int64_t now = now_ms();
    FrameTime time{now, local_day(local_date(now, environment_.zone), environment_.zone).first,
                   environment_.zone};
    content = render_tracker(*this, time, cx);
  }

  // `track_focus(focus)` gives the root a focus handle. The font family, size and ink set here are
  // inherited by every child that does not override them.
  return ui::div()
      .flex()
      .flex_col()
      .size_full()
      .track_focus(focus)
      .bg(PAGE)
      .font_family("IBM Plex Sans")
      .text_size(ui::px(15))
      .text_color(INK)
      .child(render_header(std::move(user_name), cx))
      .child(ui::div().id("body").flex_1().overflow_y_scroll().child(
          ui::div().p(ui::px(20)).max_w(ui::px(480)).mx_auto().child(std::move(content))));
}

// Returns empty when no message is set, so the sign-in form and the tracker view can add the
// result as a child either way.
std::optional<ui::Div> TrackerApp::render_message() const {
  if (!message)
    return std::nullopt;
  return ui::div()
      .px(ui::px(14))
      .py(ui::px(10))
      .rounded(ui::px(7))
      .bg(opaque(0xFFF1ED))
      .border_1()
      .border_color(opaque(0xE8C2B9))
      .text_color(opaque(0x8B332A))
      .text_size(ui::px(14))
      .child(*message);
}

}  // namespace kelozarne::app
