#include "app/tracker_app.hpp"

#include <utility>

#include "app/await_job.hpp"
#include "backend/describe.hpp"
#include "backend/spawn.hpp"

namespace kelozarne::app {

namespace {

constexpr const char* SESSION_ENDED = "Your session ended. Sign in again.";

}  // namespace

TrackerApp TrackerApp::create(std::string server, Cx& cx, Environment environment) {
  TrackerApp self;
  self.create_fields(cx);
  self.environment_ = std::move(environment);
  self.ticker = cx.spawn([interval = self.environment_.tick_interval](ui::WeakEntity<TrackerApp> weak,
                                                                      ui::App& app) -> ui::Task {
    for (;;) {
      co_await ui::timer(interval);
      if (!weak.update(app, [](TrackerApp& tracker, Cx& cx) { tracker.tick(cx); })) {
        co_return;
      }
    }
  });
  self.focus = cx.focus_handle();
  self.server = server;
  self.start_resume(std::move(server), cx);
  return self;
}

void TrackerApp::start_resume(std::string server, Cx& cx) {
  // The job starts on the task's first run, so the network run-time is created only once the entity
  // has been stored.
  cx.spawn([server = std::move(server), platform = environment_.platform](ui::WeakEntity<TrackerApp> weak,
                                                                          ui::App& app) -> ui::Task {
      auto job = backend::spawn([server, platform]() { return backend::Session::resume(server, platform); });
      auto output = co_await std::move(job);
      weak.update(app, [&](TrackerApp& self, Cx& cx) { self.resumed(std::move(output), cx); });
    }).detach();
}

void TrackerApp::resumed(std::expected<std::optional<backend::Session>, backend::ErrorChain> result, Cx& cx) {
  if (!result) {
    show_sign_in(backend::describe(result.error()), cx);
  } else if (*result) {
    signed_in(std::move(**result), cx);
  } else {
    show_sign_in(std::nullopt, cx);
  }
}

void TrackerApp::show_sign_in(std::optional<std::string> text, Cx& cx) {
  auth.state = Auth::SignedOut{};
  busy = false;
  message = std::move(text);
  reset_password(cx.app());
  focus_email = true;
  sync_tray();
  cx.notify();
}

void TrackerApp::signed_in(backend::Session session, Cx& cx) {
  if (unsent && unsent->user_id != session.user().id) {
    unsent.reset();
  }
  auth.state = Auth::SignedIn{std::move(session)};
  ++session_epoch_;
  busy = false;
  message.reset();
  reset_password(cx.app());
  refresh(cx);
}

void TrackerApp::failed(backend::ErrorChain error, Cx& cx) {
  if (session_ended(error)) {
    // The operation's session was signed out while it ran: the form already says all there is.
    return;
  }
  if (api_status(error) == 401) {
    companies.clear();
    active.reset();
    // The worker earned this activity; a spent token is no reason to lose it. It waits for the same
    // worker's next session, unsent until then.
    if (auto ended = session(); ended && tracker) {
      unsent = Unsent{ended->user().id, std::move(*tracker)};
    }
    drop_tracker();
    show_sign_in(SESSION_ENDED, cx);
    return;
  }
  message = backend::describe(error);
  cx.notify();
}

std::optional<backend::Session> TrackerApp::session() const {
  if (const auto* signed_in = std::get_if<Auth::SignedIn>(&auth.state)) {
    return signed_in->session;
  }
  return std::nullopt;
}

std::int64_t TrackerApp::now_ms() const {
  return environment_.platform.now_ms();
}

activity::Now TrackerApp::clocks() const {
  const std::int64_t wall = now_ms();
  const backend::Elapsed elapsed = environment_.elapsed();
  return activity::Now{wall, elapsed.since_boot, elapsed.awake};
}

date::year_month_day TrackerApp::current_date() const {
  return local_date(now_ms(), environment_.zone);
}

}  // namespace kelozarne::app
