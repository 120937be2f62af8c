#pragma once
// TrackerApp: the one controller entity. It holds everything the window, the status bar and the
// background jobs work from, and runs every operation of the tracker on the UI thread: sign-in, resume
// and sign-out, refresh, clock in and out, the one-second ticker, activity reports, screenshots and the
// idle prompt.
//
// Jobs on the network run-time never see the controller: they get copies (a Session, ids, the base
// URL) and hand their results back by value to a UI task, which applies them through a weak handle.

#include <date/date.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "activity/tracker.hpp"
#include "app/environment.hpp"
#include "app/jobs.hpp"
#include "backend/error_chain.hpp"
#include "backend/session.hpp"
#include "tray/command.hpp"
#include "tray/state.hpp"
#include "ui/app.hpp"
#include "ui/element.hpp"
#include "ui/task.hpp"
#include "ui/window.hpp"
#include "zarne_core/records.hpp"

namespace kelozarne::input {
class TextInput;
}
namespace kelozarne::tray {
class Tray;
}

namespace kelozarne::app {

// The top-level state of the window.
struct Auth {
  struct Connecting {};  // the stored session is being resumed: "Connecting…"
  struct SignedOut {};   // the sign-in form
  struct SignedIn {      // the tracker view
    backend::Session session;
  };

  std::variant<Connecting, SignedOut, SignedIn> state = Connecting{};

  template <class V>
  bool is() const {
    return std::holds_alternative<V>(state);
  }
};

// The local midnights that bound `day`, in milliseconds since the Unix epoch. A midnight that occurs
// twice gives its earlier instant; one that does not occur gives 0. The one-argument form uses the
// system's time zone.
std::pair<std::int64_t, std::int64_t> local_day(date::year_month_day day);
std::pair<std::int64_t, std::int64_t> local_day(date::year_month_day day, const date::time_zone* zone);

// The date a time zone reads at an instant.
date::year_month_day local_date(std::int64_t now_ms, const date::time_zone* zone);

class TrackerApp {
 public:
  using Cx = ui::Context<TrackerApp>;

  // ---- lifecycle ----------------------------------------------------------------------------------

  // Makes the controller inside `cx` (the entity being created); starts the ticker and the resume
  // task, neither of which runs before the entity has been stored.
  static TrackerApp create(std::string server, Cx& cx, Environment environment = system_environment());

  // The sign-in form, with `message` in its message box (none clears an earlier one).
  void show_sign_in(std::optional<std::string> message, Cx& cx);
  // Enters the signed-in state with `session` and starts a refresh.
  void signed_in(backend::Session session, Cx& cx);
  // Shows the failure of a user operation; HTTP 401 ends the session.
  void failed(backend::ErrorChain error, Cx& cx);
  // A copy of the signed-in session (sharing its tokens), or none.
  std::optional<backend::Session> session() const;

  // ---- the one-second ticker ------------------------------------------------------------------------

  // One tick of the ticker, run every second by the ticker task; public so tests drive it exactly.
  void tick(Cx& cx);

  // ---- clock in and out -----------------------------------------------------------------------------

  void toggle_clock(const ui::ClickEvent& event, ui::Window& window, Cx& cx);
  void toggle(Cx& cx);

  // ---- sign-in, resume and sign-out -----------------------------------------------------------------

  void sign_in(Cx& cx);
  void next_field(ui::Window& window, Cx& cx);
  void sign_out(Cx& cx);

  // ---- refresh ----------------------------------------------------------------------------------------

  void refresh(Cx& cx);

  // ---- activity tracking and report rounds ----------------------------------------------------------

  void sync_activity(Cx& cx);
  void finish_activity(Cx& cx);
  void send_activity(Cx& cx);

  // ---- screenshots ------------------------------------------------------------------------------------

  void screenshot(std::int64_t at, Cx& cx);

  // ---- idle prompt ------------------------------------------------------------------------------------

  void keep_idle(Cx& cx);
  void remove_idle(Cx& cx);

  // ---- the window (app/views) ---------------------------------------------------------------------

  // The window's root view: the whole element tree, built afresh from the fields on every frame. The
  // only field it changes is `focus_email`: when set, it is cleared and the keyboard focus moves to the
  // e-mail field.
  ui::AnyElement render(ui::Window& window, Cx& cx);
  // The message box, or none while there is no message.
  std::optional<ui::Div> render_message() const;

  // ---- status-bar item -------------------------------------------------------------------------------

  // What the status-bar item shows for the controller as it is at `now` (milliseconds since the epoch).
  tray::State tray_state(std::int64_t now) const;
  // Shows the current state in the status-bar item, when there is one.
  void sync_tray();
  // Applies a choice from the status-bar menu; the command loop runs it inside an update.
  void command(tray::Command command, Cx& cx);

  // ---- data model, in its declared order --------------------------------------------------------------

  std::string server;
  Auth auth;
  ui::Entity<input::TextInput> email;
  ui::Entity<input::TextInput> password;
  ui::FocusHandle focus;
  std::optional<std::string> message;
  std::vector<zarne_core::Company> companies;
  std::optional<std::string> company;
  std::optional<zarne_core::ActiveSession> active;
  std::optional<std::string> clock_request;
  std::shared_ptr<tray::Tray> tray;  // none until the status-bar item is stored
  std::optional<activity::Tracker> tracker;
  ui::Task ticker;

  std::optional<std::pair<std::int64_t, std::int64_t>> idle;
  Today today;
  std::optional<ui::WindowHandle> window;
  std::optional<zarne_core::TrackingSettings> settings;
  std::uint32_t report_rounds = 0;
  bool busy = true;
  bool focus_email = false;
  bool idle_probed = false;
  bool idle_available = true;
  bool reporting = false;

  // What a session ended by HTTP 401 could not send: its tracker's blocks and screenshot plan, with the
  // user they were counted for. The same user's next tracker of the same company takes them over and
  // the report rounds send them; another user's sign-in or a sign-out drops them. Memory only.
  struct Unsent {
    std::string user_id;
    activity::Tracker tracker;
  };
  std::optional<Unsent> unsent;

 private:
  TrackerApp() = default;

  // The sign-in form's fields.
  void create_fields(Cx& cx);
  std::pair<std::string, std::string> field_texts(ui::App& app) const;
  void reset_password(ui::App& app);

  void start_resume(std::string server, Cx& cx);
  void resumed(std::expected<std::optional<backend::Session>, backend::ErrorChain> result, Cx& cx);
  void signed_in_or_not(std::expected<backend::Session, backend::ErrorChain> result, Cx& cx);
  void signed_out(std::uint64_t epoch, std::expected<void, backend::ErrorChain> result, Cx& cx);
  void refreshed(std::uint64_t epoch, std::expected<RefreshResult, backend::ErrorChain> result, Cx& cx);
  void clocked(Direction direction, std::expected<void, backend::ErrorChain> result, Cx& cx);
  void reported(std::uint64_t round_tracker, std::expected<RoundResult, backend::ErrorChain> result, Cx& cx);
  // Takes the tracker out of the controller with what it still has to send, if there is a session to
  // send it with.
  std::optional<PendingFlush> take_activity();
  // Drops the tracker without sending anything; a screenshot it asked for and that has not been
  // captured yet is not captured any more.
  void drop_tracker();
  // What sign-out leaves: no companies, no open work session, no tracker, no prompt, no selection.
  void forget_session_data();
  void idle_removed(std::int64_t from, std::int64_t to, std::expected<void, backend::ErrorChain> result,
                    Cx& cx);
  void on_idle(std::int64_t from, std::int64_t to, Cx& cx);
  std::int64_t now_ms() const;
  // The wall clock with the clocks that never step, for the activity tracker.
  activity::Now clocks() const;
  date::year_month_day current_date() const;

  Environment environment_;
  // Counts the signed-in sessions; a result of a job of an earlier one is not applied.
  std::uint64_t session_epoch_ = 0;
  // Counts the trackers started and stopped; a report round applies only to the tracker it was made for.
  std::uint64_t tracker_epoch_ = 0;
  // Lives as long as the current tracker; a screenshot job captures only while it does.
  std::shared_ptr<const int> tracking_;
  // While a clock-out is on its way, the screenshots the tracker asks for wait for its answer: they are
  // taken only when the worker stays on the clock.
  bool clocking_out_ = false;
  std::vector<std::int64_t> held_shots_;
};

}  // namespace kelozarne::app
