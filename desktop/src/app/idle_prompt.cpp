#include "app/await_job.hpp"
#include "app/tracker_app.hpp"
#include "backend/spawn.hpp"

namespace kelozarne::app {

void TrackerApp::keep_idle(Cx& cx) {
  idle.reset();
  cx.notify();
}

void TrackerApp::remove_idle(Cx& cx) {
  if (!idle || busy) {
    return;
  }
  auto session_copy = session();
  if (!session_copy) {
    return;
  }
  std::optional<std::string> company_id = tracker  ? std::optional(tracker->company_id)
                                          : active ? std::optional(active->session.company_id)
                                                   : company;
  if (!company_id) {
    return;
  }
  const auto [from, to] = *idle;
  auto job =
      backend::spawn([session = std::move(*session_copy), company_id = std::move(*company_id), from = from,
                      to = to]() { return remove_time_job(session, company_id, from, to); });
  busy = true;
  cx.notify();
  await_job(std::move(job), cx,
            [from = from, to = to, epoch = session_epoch_](TrackerApp& self, auto output, Cx& cx) {
              if (epoch == self.session_epoch_) {
                self.idle_removed(from, to, std::move(output), cx);
              }
            });
}

void TrackerApp::idle_removed(std::int64_t from, std::int64_t to,
                              std::expected<void, backend::ErrorChain> result, Cx& cx) {
  busy = false;
  if (!result) {
    failed(std::move(result.error()), cx);
    return;
  }
  idle.reset();
  if (tracker) {
    tracker->forget(from, to);
  }
  refresh(cx);
}

}  // namespace kelozarne::app
