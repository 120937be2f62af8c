#include "app/tracker_app.hpp"

namespace kelozarne::app {

void TrackerApp::create_fields(Cx&) {}

std::pair<std::string, std::string> TrackerApp::field_texts(ui::App&) const {
  return {};
}

void TrackerApp::reset_password(ui::App&) {}

void TrackerApp::next_field(ui::Window&, Cx&) {}

}  // namespace kelozarne::app
