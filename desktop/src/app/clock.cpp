#include <utility>

#include "app/await_job.hpp"
#include "app/request_id.hpp"
#include "app/tracker_app.hpp"
#include "backend/spawn.hpp"

namespace kelozarne::app {

void TrackerApp::toggle_clock(const ui::ClickEvent&, ui::Window&, Cx& cx) {
  toggle(cx);
}

void TrackerApp::toggle(Cx& cx) {
  auto session_copy = session();
  if (!session_copy || busy) {
    return;
  }
  Direction direction = Direction::In;
  std::string company_id;
  std::string second_id;
  if (!active) {
    if (!company) {
      return;
    }
    company_id = *company;
    // Kept until a clock in or out succeeds, so a retry after a failure cannot open a second session.
    if (!clock_request) {
      clock_request = new_request_id();
    }
    second_id = *clock_request;
  } else {
    direction = Direction::Out;
    company_id = active->session.company_id;
    second_id = active->session.id;
  }
  clocking_out_ = direction == Direction::Out;
  auto job = backend::spawn(
      [session = std::move(*session_copy), direction, company_id = std::move(company_id),
       second_id = std::move(second_id)]() { return clock_job(session, direction, company_id, second_id); });
  busy = true;
  sync_tray();
  cx.notify();
  await_job(std::move(job), cx, [direction, epoch = session_epoch_](TrackerApp& self, auto output, Cx& cx) {
    // A result for a session signed out since must neither clear the busy state of the next
    // session's operations nor end it with its 401.
    if (epoch == self.session_epoch_) {
      self.clocked(direction, std::move(output), cx);
    }
  });
}

void TrackerApp::clocked(Direction direction, std::expected<void, backend::ErrorChain> result, Cx& cx) {
  busy = false;
  clocking_out_ = false;
  // 404 to a clock-out: the work session is already closed on the service.
  const bool clocked_out =
      direction == Direction::Out && (result || api_status(result.error()) == std::uint16_t{404});
  auto held = std::exchange(held_shots_, {});
  if (!result) {
    failed(std::move(result.error()), cx);
    if (!clocked_out) {
      for (const std::int64_t at : held) {
        screenshot(at, cx);
      }
      return;
    }
  } else {
    clock_request.reset();
  }
  if (clocked_out) {
    // Off the clock is off the clock whatever the refresh below answers: nothing more is tracked,
    // captured or reported for this work session beyond what the tracker still holds.
    active.reset();
    finish_activity(cx);
    sync_tray();
  }
  refresh(cx);
}

}  // namespace kelozarne::app
