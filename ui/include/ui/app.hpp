#pragma once

#include <any>
#include <cassert>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/action.hpp"
#include "ui/error.hpp"
#include "ui/task.hpp"

// The application: event loop, entities, globals, windows, key bindings, clipboard.
//
// Everything here runs on the UI thread (the thread that made the App), except where a comment says
// otherwise. One App exists at a time.
namespace ui {

class App;
class AnyElement;
class Window;
class WindowHandle;
class TextSystem;
struct WindowOptions;
template <class T>
class Context;
template <class T>
class Entity;
template <class T>
class WeakEntity;

using EntityId = unsigned long long;

namespace detail {

template <class T>
struct EntityCell {
  EntityId id = 0;
  App* app = nullptr;
  std::optional<T> value;
  bool leased = false;  // inside an update: a nested update of the same entity is a bug
};

// A type-erased root or child view: renders its entity into elements.
struct AnyView {
  EntityId id = 0;
  std::shared_ptr<void> keep;  // the strong entity
  std::function<AnyElement(Window&, App&)> render;
};

}  // namespace detail

// Keyboard focus: a handle that elements track and windows focus. Copies are the same handle.
class FocusHandle {
 public:
  unsigned long long id() const { return id_ ? *id_ : 0; }
  bool is_focused(const Window& window) const;
  friend bool operator==(const FocusHandle& a, const FocusHandle& b) { return a.id() == b.id(); }

 private:
  friend class App;
  std::shared_ptr<const unsigned long long> id_;
};

// One clipboard entry; only text is carried.
class ClipboardItem {
 public:
  static ClipboardItem text(std::string s) {
    ClipboardItem item;
    item.text_ = std::move(s);
    return item;
  }
  const std::optional<std::string>& text() const { return text_; }

 private:
  std::optional<std::string> text_;
};

class App {
 public:
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // ---- running ----
  // Calls `on_launch` once the event loop runs, then runs the loop until `quit`. Returns the exit code.
  int run(std::function<void(App&)> on_launch);
  // Ends the event loop at once; nothing pending runs.
  void quit();
  bool quit_requested() const;
  // Handler for the platform's re-open request (the user starts the running application again).
  void on_reopen(std::function<void(App&)> handler);
  // Delivers a re-open request; Linux has no platform event for it, so the shell calls this.
  void reopen();
  // Called after any window of the application has closed.
  void on_window_closed(std::function<void(App&)> handler);
  // Brings the application's active window in front of other applications.
  void activate();
  // Opens `url` in the system browser.
  void open_url(std::string_view url);
  // Replaces the browser (tests record the addresses instead of launching anything).
  void set_url_opener(std::function<void(std::string_view)> opener);

  // Processes events until nothing is pending. For tests and tools.
  void run_until_idle();
  // Processes events until `done()` holds or `timeout` passes; returns whether it held.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  void run_for(std::chrono::milliseconds duration);

  // ---- entities ----
  // `build(Context<T>&)` returns the value; the context already names the new entity.
  template <class T, class F>
  Entity<T> new_entity(F&& build);
  // Asks every window that shows the entity to draw again, once, on the next turn of the event loop.
  void notify(EntityId id);

  // ---- globals: one value per type ----
  template <class G>
  void set_global(G value) {
    globals_[typeid(G)] = std::make_shared<G>(std::move(value));
  }
  template <class G>
  bool has_global() const {
    return globals_.contains(typeid(G));
  }
  template <class G>
  G* try_global() {
    auto it = globals_.find(typeid(G));
    return it == globals_.end() ? nullptr : static_cast<G*>(it->second.get());
  }
  template <class G>
  G& global() {
    G* g = try_global<G>();
    assert(g && "global not set");
    return *g;
  }

  // ---- effects ----
  // Runs `fn` when the outermost entity update in progress ends (on the next turn of the event loop
  // when no update is in progress).
  void defer(std::function<void(App&)> fn);
  // Starts a UI task: `fn(App&)` must be a coroutine returning Task. The callable lives as long as
  // the task, so a capturing lambda is safe.
  template <class F>
  Task spawn(F&& fn);

  // ---- focus, keys and actions ----
  FocusHandle focus_handle();
  // Adds bindings; a later binding wins over an earlier one for the same stroke and context.
  void bind_keys(std::vector<KeyBinding> bindings);
  // An application-wide handler of action A, run when no element on the focus path handled it.
  template <class A>
  void on_action(std::function<void(const A&, App&)> handler) {
    global_actions_.push_back({typeid(A), [h = std::move(handler)](const Action& a, App& app) {
                                 h(static_cast<const A&>(a), app);
                               }});
  }

  // ---- platform services ----
  TextSystem& text_system();
  // An item without text empties the clipboard.
  void write_to_clipboard(const ClipboardItem& item);
  std::optional<ClipboardItem> read_from_clipboard() const;
  void play_system_bell();
  int bells_played() const;

  // ---- windows ----
  template <class T>
  std::expected<WindowHandle, Error> open_window(const WindowOptions& options, Entity<T> root);
  std::vector<WindowHandle> windows() const;

  // Marks an update in progress: deferred calls run when the outermost scope ends.
  struct UpdateScope {
    explicit UpdateScope(App& app);
    ~UpdateScope();
    UpdateScope(const UpdateScope&) = delete;
    UpdateScope& operator=(const UpdateScope&) = delete;
    App& app;
  };

  // Internal machinery shared by the layer's own sources.
  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  template <class T>
  friend class Entity;
  struct GlobalActionHandler {
    std::type_index type;
    std::function<void(const Action&, App&)> fn;
  };
  friend struct Impl;
  EntityId next_entity_id();
  std::expected<WindowHandle, Error> open_window_erased(const WindowOptions& options, detail::AnyView root);

  std::unique_ptr<Impl> impl_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> globals_;
  std::vector<GlobalActionHandler> global_actions_;
};

// A strong handle: the entity lives while a strong handle exists.
template <class T>
class Entity {
 public:
  Entity() = default;
  EntityId id() const { return cell_ ? cell_->id : 0; }
  explicit operator bool() const { return cell_ != nullptr; }
  WeakEntity<T> downgrade() const { return WeakEntity<T>(cell_); }

  const T& read(const App&) const { return *cell_->value; }
  // Runs `fn(T&, Context<T>&)` and returns its result. Deferred calls run when the outermost update
  // ends.
  template <class F>
  decltype(auto) update(App& app, F&& fn) const;

  friend bool operator==(const Entity& a, const Entity& b) { return a.cell_ == b.cell_; }

 private:
  friend class App;
  friend class WeakEntity<T>;
  template <class U>
  friend class Context;
  explicit Entity(std::shared_ptr<detail::EntityCell<T>> c) : cell_(std::move(c)) {}
  std::shared_ptr<detail::EntityCell<T>> cell_;
};

// A weak handle: upgrades to a strong one while the entity lives, and gives nothing after.
template <class T>
class WeakEntity {
 public:
  WeakEntity() = default;
  std::optional<Entity<T>> upgrade() const {
    if (auto c = cell_.lock(); c && c->value)
      return Entity<T>(std::move(c));
    return std::nullopt;
  }
  // Runs `fn` in an update when the entity lives; returns whether it ran.
  template <class F>
  bool update(App& app, F&& fn) const {
    auto e = upgrade();
    if (!e)
      return false;
    e->update(app, std::forward<F>(fn));
    return true;
  }

 private:
  friend class Entity<T>;
  template <class U>
  friend class Context;
  explicit WeakEntity(std::weak_ptr<detail::EntityCell<T>> c) : cell_(std::move(c)) {}
  std::weak_ptr<detail::EntityCell<T>> cell_;
};

// What an entity's operations receive alongside `T&`: the app plus the entity's own identity.
template <class T>
class Context {
 public:
  App& app() { return app_; }
  operator App&() { return app_; }
  EntityId entity_id() const { return cell_.lock()->id; }
  WeakEntity<T> weak_entity() const { return WeakEntity<T>(cell_); }
  // The strong handle of this entity (alive: the entity is being updated).
  Entity<T> entity() const { return Entity<T>(cell_.lock()); }

  // Re-render: every window showing this entity draws again.
  void notify() { app_.notify(entity_id()); }
  FocusHandle focus_handle() { return app_.focus_handle(); }
  void defer(std::function<void(App&)> fn) { app_.defer(std::move(fn)); }

  // Starts a UI task: `fn(WeakEntity<T>, App&)` must be a coroutine returning Task.
  template <class F>
  Task spawn(F&& fn) {
    auto callable = std::make_shared<std::decay_t<F>>(std::forward<F>(fn));
    return Task::start((*callable)(weak_entity(), app_), callable);
  }

  // Wraps a handler of this entity for an element listener: `fn(T&, const E&, Window&, Context<T>&)`.
  // It holds a weak handle; once the entity is gone the listener does nothing.
  template <class E, class F>
  std::function<void(const E&, Window&, App&)> listener(F&& fn) {
    return [weak = weak_entity(), fn = std::forward<F>(fn)](const E& event, Window& window, App& app) {
      weak.update(app, [&](T& self, Context<T>& cx) { std::invoke(fn, self, event, window, cx); });
    };
  }

 private:
  friend class App;
  template <class U>
  friend class Entity;
  Context(App& app, std::weak_ptr<detail::EntityCell<T>> cell) : app_(app), cell_(std::move(cell)) {}
  App& app_;
  std::weak_ptr<detail::EntityCell<T>> cell_;
};

template <class T, class F>
Entity<T> App::new_entity(F&& build) {
  auto cell = std::make_shared<detail::EntityCell<T>>();
  cell->id = next_entity_id();
  cell->app = this;
  UpdateScope scope(*this);
  Context<T> cx(*this, cell);
  cell->value.emplace(std::forward<F>(build)(cx));
  return Entity<T>(std::move(cell));
}

template <class T>
template <class F>
decltype(auto) Entity<T>::update(App& app, F&& fn) const {
  auto keep = cell_;  // the entity outlives this update even if the last handle is dropped inside
  // The scope outlives the lease, so calls deferred to the end of the update may update this entity.
  App::UpdateScope scope(app);
  assert(!keep->leased && "entity updated while already being updated");
  keep->leased = true;
  struct Release {
    detail::EntityCell<T>& c;
    ~Release() { c.leased = false; }
  } release{*keep};
  Context<T> cx(app, keep);
  return std::forward<F>(fn)(*keep->value, cx);
}

template <class F>
Task App::spawn(F&& fn) {
  auto callable = std::make_shared<std::decay_t<F>>(std::forward<F>(fn));
  return Task::start((*callable)(*this), callable);
}

}  // namespace ui
