#include "app/await_job.hpp"
#include "app/tracker_app.hpp"
#include "backend/describe.hpp"
#include "backend/spawn.hpp"
#include "backend/text.hpp"

namespace kelozarne::app {

void TrackerApp::sign_in(Cx& cx) {
  if (busy) {
    return;
  }
  auto [email_text, password_text] = field_texts(cx.app());
  std::string trimmed(backend::trim_white_space(email_text));
  if (trimmed.empty() || password_text.empty()) {
    message = "Enter your email and password.";
    cx.notify();
    return;
  }
  busy = true;
  message.reset();
  cx.notify();
  auto job = backend::spawn([server = server, email = std::move(trimmed), password = std::move(password_text),
                             platform = environment_.platform]() {
    return backend::Session::sign_in(server, email, password, platform);
  });
  await_job(std::move(job), cx,
            [](TrackerApp& self, auto output, Cx& cx) { self.signed_in_or_not(std::move(output), cx); });
}

void TrackerApp::signed_in_or_not(std::expected<backend::Session, backend::ErrorChain> result, Cx& cx) {
  if (result) {
    signed_in(std::move(*result), cx);
  } else if (api_status(result.error()) == 401) {
    show_sign_in("That email and password don't match an account.", cx);
  } else {
    show_sign_in(backend::describe(result.error()), cx);
  }
}

void TrackerApp::sign_out(Cx& cx) {
  auto session_copy = session();
  if (!session_copy) {
    return;
  }
  auto flush = take_activity();
  unsent.reset();
  // Every job still in flight belongs to the session being signed out.
  ++session_epoch_;
  auto job = backend::spawn([session = std::move(*session_copy), flush = std::move(flush)]() {
    return sign_out_job(session, flush);
  });
  // The form comes back once the stored session is gone, a moment later; it does not wait for the
  // flush and the logout.
  busy = true;
  cx.notify();
  await_job(std::move(job), cx, [epoch = session_epoch_](TrackerApp& self, auto output, Cx& cx) {
    self.signed_out(epoch, std::move(output), cx);
  });
}

void TrackerApp::forget_session_data() {
  companies.clear();
  active.reset();
  drop_tracker();
  idle.reset();
  company.reset();
  clocking_out_ = false;
}

void TrackerApp::signed_out(std::uint64_t epoch, std::expected<void, backend::ErrorChain> result, Cx& cx) {
  // A later sign-out, or a sign-in since, owns the form now.
  if (epoch != session_epoch_) {
    return;
  }
  forget_session_data();
  show_sign_in(result ? std::nullopt : std::optional(backend::describe(result.error())), cx);
}

}  // namespace kelozarne::app
