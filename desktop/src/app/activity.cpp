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
      tracker->latest_block = unsent->tracker.latest_block;
      unsent.reset();
    }
    tracking_ = std::make_shared<const int>(0);
    ++tracker_epoch_;
    return;
  }
  tracker->settings = *settings;
}

void TrackerApp::drop_tracker() {
  if (!tracker) {
    return;
  }
  tracker.reset();
  tracking_.reset();
  held_shots_.clear();
  ++tracker_epoch_;
}

std::optional<PendingFlush> TrackerApp::take_activity() {
  if (!tracker) {
    return std::nullopt;
  }
  auto finished = std::move(*tracker);
  drop_tracker();
  if (!session()) {
    return std::nullopt;
  }
  auto reports = finished.take_all(clocks());
  if (reports.empty()) {
    return std::nullopt;
  }
  return PendingFlush{std::move(finished.company_id), std::move(reports)};
}

void TrackerApp::finish_activity(Cx&) {
  auto flush = take_activity();
  if (!flush) {
    return;
  }
  backend::detach(
      [session = std::move(*session()), flush = std::move(*flush)]() { return final_flush(session, flush); });
}

void TrackerApp::reported(std::uint64_t round_tracker, std::expected<RoundResult, backend::ErrorChain> result,
                          Cx& cx) {
  reporting = false;
  // A round made for a tracker that has stopped since (clock-out, another company, sign-out) belongs to
  // none of the present state: its outcomes would remove the new tracker's blocks unsent and its
  // settings are another company's.
  if (!result || round_tracker != tracker_epoch_ || !tracker) {
    return;
  }
  const std::int64_t now = now_ms();
  for (const auto& [start, outcome] : result->outcomes) {
    if (outcome == activity::Outcome::Rejected ||
        (outcome == activity::Outcome::Sent && tracker->has_ended(start, now))) {
      tracker->blocks.erase(start);
    }
  }
  if (result->settings) {
    settings = std::move(result->settings);
    sync_activity(cx);
  }
}

}  // namespace kelozarne::app
