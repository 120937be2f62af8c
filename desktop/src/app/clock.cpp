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
  auto job = backend::spawn(
      [session = std::move(*session_copy), direction, company_id = std::move(company_id),
       second_id = std::move(second_id)]() { return clock_job(session, direction, company_id, second_id); });
  busy = true;
  sync_tray();
  cx.notify();
  await_job(std::move(job), cx,
            [](TrackerApp& self, auto output, Cx& cx) { self.clocked(std::move(output), cx); });
}

void TrackerApp::clocked(std::expected<void, backend::ErrorChain> result, Cx& cx) {
  busy = false;
  if (!result) {
    failed(std::move(result.error()), cx);
    return;
  }
  clock_request.reset();
  refresh(cx);
}

}  // namespace kelozarne::app
