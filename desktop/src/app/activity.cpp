#include <cmath>

#include "app/tracker_app.hpp"
#include "backend/spawn.hpp"

namespace kelozarne::app {

void TrackerApp::sync_activity(Cx& cx) {
  if (!active || !settings || !settings->activity) {
    finish_activity(cx);
    return;
  }
  const std::string& company_id = active->session.company_id;
  if (!tracker || tracker->company_id != company_id) {
    finish_activity(cx);
    if (!idle_probed) {
      const auto seconds = environment_.idle_seconds ? environment_.idle_seconds() : std::nullopt;
      idle_available = seconds && std::isfinite(*seconds);
      idle_probed = true;
    }
    tracker = activity::Tracker::create(company_id, *settings);
    if (unsent && unsent->tracker.company_id == company_id) {
      // Only the same worker's session gets here with it (`signed_in`); its block that already had a
      // screenshot gets no second one.
      tracker->blocks = std::move(unsent->tracker.blocks);
      tracker->shot = unsent->tracker.shot;
      unsent.reset();
    }
    return;
  }
  tracker->settings = *settings;
}

void TrackerApp::finish_activity(Cx&) {
  if (!tracker) {
    return;
  }
  auto finished = std::move(*tracker);
  tracker.reset();
  auto session_copy = session();
  if (!session_copy) {
    return;
  }
  auto reports = finished.take_all(now_ms());
  if (reports.empty()) {
    return;
  }
  backend::detach([session = std::move(*session_copy), company = std::move(finished.company_id),
                   reports = std::move(reports)]() { return final_flush(session, company, reports); });
}

void TrackerApp::reported(std::expected<RoundResult, backend::ErrorChain> result, Cx& cx) {
  reporting = false;
  if (!result) {
    return;
  }
  if (tracker) {
    const std::int64_t now = now_ms();
    for (const auto& [start, outcome] : result->outcomes) {
      const bool ended = now >= start + activity::block_ms;
      if (outcome == activity::Outcome::Rejected || (outcome == activity::Outcome::Sent && ended)) {
        tracker->blocks.erase(start);
      }
    }
  }
  if (result->settings) {
    settings = std::move(result->settings);
    sync_activity(cx);
  }
}

}  // namespace kelozarne::app
