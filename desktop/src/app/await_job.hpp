#pragma once
// The UI task that awaits a job and applies its output to the controller through a weak handle; when
// the controller is gone by then, the output is dropped.

#include <utility>

#include "app/tracker_app.hpp"
#include "backend/job_handle.hpp"

namespace kelozarne::app {

template <class T, class Apply>
void await_job(backend::JobHandle<T> handle, TrackerApp::Cx& cx, Apply apply) {
  cx.spawn([handle = std::move(handle), apply = std::move(apply)](ui::WeakEntity<TrackerApp> weak,
                                                                  ui::App& app) mutable -> ui::Task {
      auto output = co_await std::move(handle);
      weak.update(app, [&](TrackerApp& self, TrackerApp::Cx& cx) { apply(self, std::move(output), cx); });
    }).detach();
}

}  // namespace kelozarne::app
