#include "app/tracker_app.hpp"
#include "input/text_input.hpp"

namespace kelozarne::app {

namespace {

constexpr const char* EMAIL_PLACEHOLDER = "you@company.com";

}  // namespace

void TrackerApp::create_fields(Cx& cx) {
  email = cx.app().new_entity<input::TextInput>([](ui::Context<input::TextInput>& field) {
    return input::TextInput::create(EMAIL_PLACEHOLDER, false, field);
  });
  password = cx.app().new_entity<input::TextInput>(
      [](ui::Context<input::TextInput>& field) { return input::TextInput::create("", true, field); });
}

std::pair<std::string, std::string> TrackerApp::field_texts(ui::App& app) const {
  return {email.read(app).content, password.read(app).content};
}

void TrackerApp::reset_password(ui::App& app) {
  password.update(app, [](input::TextInput& field, ui::Context<input::TextInput>&) { field.reset(); });
}

void TrackerApp::next_field(ui::Window& window, Cx& cx) {
  const auto& email_field = email.read(cx.app());
  if (email_field.focus_handle.is_focused(window)) {
    window.focus(password.read(cx.app()).focus_handle);
  } else {
    window.focus(email_field.focus_handle);
  }
}

}  // namespace kelozarne::app
