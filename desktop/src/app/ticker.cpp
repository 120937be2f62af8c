#include <type_traits>
#include <variant>

#include "app/await_job.hpp"
#include "app/request_id.hpp"
#include "app/tracker_app.hpp"
#include "backend/spawn.hpp"
#include "idle/idle.hpp"

namespace kelozarne::app {

void TrackerApp::tick(Cx& cx) {
  if (active) {
    if (tracker) {
      const activity::Now now = clocks();
      const auto idle_time = idle_probed && environment_.idle_seconds
                                 ? idle::ms_from(environment_.idle_seconds())
                                 : std::nullopt;
      const auto events = tracker->tick(now, idle_time, random_from_uuid());
      for (const auto& event : events) {
        std::visit(
            [&](const auto& e) {
              if constexpr (std::is_same_v<std::decay_t<decltype(e)>, activity::Event::Idle>) {
                on_idle(e.from, e.to, cx);
              } else {
                screenshot(e.at, cx);
              }
            },
            event.kind);
      }
      send_activity(cx);
    }
    // Keeps the running timer current.
    cx.notify();
  }
  if (today.day && !busy) {
    if (*today.day != current_date()) {
      today = Today{};
      refresh(cx);
    }
  }
  sync_tray();
}

void TrackerApp::on_idle(std::int64_t from, std::int64_t to, Cx& cx) {
  idle = std::pair{from, to};
  // The prompt needs the window: brought forward, or opened again if it was closed.
  command(tray::Command::Open, cx);
}

void TrackerApp::screenshot(std::int64_t at, Cx&) {
  auto session_copy = session();
  if (!session_copy || !tracker) {
    return;
  }
  if (clocking_out_) {
    held_shots_.push_back(at);
    return;
  }
  backend::detach([session = std::move(*session_copy), company = tracker->company_id, at,
                   tracking = std::weak_ptr<const int>(tracking_), capture = environment_.capture,
                   sleep = environment_.sleep, diagnostic = environment_.diagnostic]() {
    return screenshot_job(session, company, at, tracking, capture, sleep, diagnostic);
  });
}

void TrackerApp::send_activity(Cx& cx) {
  if (reporting || !tracker) {
    return;
  }
  auto session_copy = session();
  if (!session_copy) {
    return;
  }
  auto reports = tracker->due(clocks(), false);
  if (!reports) {
    return;
  }
  ++report_rounds;
  reporting = true;
  const bool fetch_settings = report_rounds % 10 == 0;
  auto job = backend::spawn(
      [session = std::move(*session_copy), company = tracker->company_id, reports = std::move(*reports),
       fetch_settings]() { return report_round(session, company, reports, fetch_settings); });
  await_job(std::move(job), cx, [round_tracker = tracker_epoch_](TrackerApp& self, auto output, Cx& cx) {
    self.reported(round_tracker, std::move(output), cx);
  });
}

}  // namespace kelozarne::app
