#include <algorithm>

#include "app/await_job.hpp"
#include "app/tracker_app.hpp"
#include "backend/spawn.hpp"

namespace kelozarne::app {

void TrackerApp::refresh(Cx& cx) {
  auto session_copy = session();
  if (!session_copy) {
    return;
  }
  auto user_id = session_copy->user().id;
  const auto day = current_date();
  const auto [from, to] = local_day(day, environment_.zone);
  auto job =
      backend::spawn([session = std::move(*session_copy), previous = company, user_id = std::move(user_id),
                      from, to, day]() { return refresh_job(session, previous, user_id, from, to, day); });
  busy = true;
  cx.notify();
  await_job(std::move(job), cx, [epoch = session_epoch_](TrackerApp& self, auto output, Cx& cx) {
    self.refreshed(epoch, std::move(output), cx);
  });
}

void TrackerApp::refreshed(std::uint64_t epoch, std::expected<RefreshResult, backend::ErrorChain> result,
                           Cx& cx) {
  // A result of a session that has been signed out since (or is being signed out) would fill the
  // signed-out controller again, and could start tracking without a session: it is dropped whole.
  if (epoch != session_epoch_ || !auth.is<Auth::SignedIn>()) {
    return;
  }
  busy = false;
  if (!result) {
    failed(std::move(result.error()), cx);
    return;
  }
  companies = std::move(result->companies);
  active = std::move(result->active);
  company = std::move(result->chosen);
  today = result->today;
  settings = std::move(result->settings);
  message.reset();
  sync_activity(cx);
  cx.notify();
}

}  // namespace kelozarne::app
