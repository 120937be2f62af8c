#include "tray/native.hpp"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QString>
#include <QSystemTrayIcon>
#include <atomic>
#include <mutex>

namespace kelozarne::tray::native {

namespace {

QString qstring(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::array<int, 4> rect_of(const QRect& r) {
  return {r.x(), r.y(), r.width(), r.height()};
}

struct Handler {
  std::mutex mutex;
  std::shared_ptr<const std::function<void(std::string_view)>> fn;
};
Handler& handler() {
  static Handler h;
  return h;
}

}  // namespace

// ---- menu items ----

struct MenuItem::Impl {
  std::string id;
  std::unique_ptr<QAction> action;
};

MenuItem::MenuItem(std::string_view text, bool enabled) : impl_(std::make_shared<Impl>()) {
  static std::atomic<unsigned long long> next_id{1};
  impl_->id = std::to_string(next_id++);
  impl_->action = std::make_unique<QAction>(qstring(text));
  impl_->action->setEnabled(enabled);
  // Every chosen item reaches the one process-wide handler with its identifier, like any other event.
  QObject::connect(impl_->action.get(), &QAction::triggered, [id = impl_->id] { deliver_menu_event(id); });
}

const std::string& MenuItem::id() const {
  return impl_->id;
}
void MenuItem::set_text(std::string_view text) {
  impl_->action->setText(qstring(text));
}
void MenuItem::set_enabled(bool enabled) {
  impl_->action->setEnabled(enabled);
}
std::string MenuItem::text() const {
  return impl_->action->text().toStdString();
}
bool MenuItem::enabled() const {
  return impl_->action->isEnabled();
}
// ---- menus ----

struct Menu::Impl {
  // Items are declared first so they go after the menu that shows them.
  std::vector<std::shared_ptr<MenuItem::Impl>> items;
  std::unique_ptr<QMenu> menu = std::make_unique<QMenu>();
};

Menu::Menu() : impl_(std::make_unique<Impl>()) {}
Menu::Menu(Menu&&) noexcept = default;
Menu& Menu::operator=(Menu&&) noexcept = default;
Menu::~Menu() = default;

std::expected<void, backend::ErrorChain> Menu::append_items(std::vector<MenuEntry> entries) {
  for (auto& entry : entries) {
    if (auto* item = std::get_if<MenuItem>(&entry)) {
      impl_->menu->addAction(item->impl_->action.get());
      impl_->items.push_back(item->impl_);
    } else {
      impl_->menu->addSeparator();
    }
  }
  return {};
}

std::vector<std::string> Menu::texts() const {
  std::vector<std::string> out;
  for (QAction* action : impl_->menu->actions())
    out.push_back(action->isSeparator() ? std::string() : action->text().toStdString());
  return out;
}

std::optional<std::array<int, 4>> Menu::shown_rect(std::size_t index) const {
  QMenu& menu = *impl_->menu;
  auto actions = menu.actions();
  if (!menu.isVisible() || index >= static_cast<std::size_t>(actions.size()))
    return std::nullopt;
  QRect local = menu.actionGeometry(actions[static_cast<qsizetype>(index)]);
  if (!local.isValid())
    return std::nullopt;
  return rect_of(QRect(menu.mapToGlobal(local.topLeft()), local.size()));
}

// ---- the event handler ----

void set_event_handler(std::function<void(std::string_view id)> fn) {
  auto shared = std::make_shared<const std::function<void(std::string_view)>>(std::move(fn));
  std::lock_guard lock(handler().mutex);
  handler().fn = std::move(shared);
}

void deliver_menu_event(std::string_view id) {
  std::shared_ptr<const std::function<void(std::string_view)>> fn;
  {
    std::lock_guard lock(handler().mutex);
    fn = handler().fn;
  }
  if (fn && *fn)
    (*fn)(id);
}

// ---- the icon ----

struct Icon::Impl {
  Menu menu;
  std::unique_ptr<QSystemTrayIcon> icon;  // declared after the menu: it goes first
  std::optional<std::string> title;
};

Icon::Icon(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Icon::Icon(Icon&&) noexcept = default;
Icon& Icon::operator=(Icon&&) noexcept = default;
Icon::~Icon() = default;

std::expected<Icon, backend::ErrorChain> Icon::build(Menu menu, std::string_view tooltip,
                                                     const Pixels& pixels) {
  // Without a tray host the icon would be shown nowhere and the menu could never be reached.
  if (!QSystemTrayIcon::isSystemTrayAvailable())
    return std::unexpected(backend::ErrorChain::message("the desktop has no system tray"));
  if (!valid_icon(pixels))
    return std::unexpected(backend::ErrorChain::message("the icon's pixels do not fill its size"));
  QImage image(pixels.rgba.data(), pixels.width, pixels.height, pixels.width * 4, QImage::Format_RGBA8888);
  QIcon qicon(QPixmap::fromImage(image.copy()));
  qicon.setIsMask(true);

  auto impl = std::make_unique<Impl>();
  impl->menu = std::move(menu);
  impl->icon = std::make_unique<QSystemTrayIcon>(qicon);
  impl->icon->setContextMenu(impl->menu.impl_->menu.get());
  impl->icon->setToolTip(qstring(tooltip));
  impl->icon->show();
  return Icon(std::move(impl));
}

std::expected<void, backend::ErrorChain> Icon::set_tooltip(std::string_view tooltip) {
  impl_->icon->setToolTip(qstring(tooltip));
  return {};
}

void Icon::set_title(std::optional<std::string_view> title) {
  impl_->title = title ? std::optional<std::string>(std::string(*title)) : std::nullopt;
}

std::string Icon::tooltip() const {
  return impl_->icon->toolTip().toStdString();
}
const std::optional<std::string>& Icon::title() const {
  return impl_->title;
}
const Menu& Icon::menu() const {
  return impl_->menu;
}
std::optional<std::array<int, 4>> Icon::shown_rect() const {
  QRect r = impl_->icon->geometry();
  if (!impl_->icon->isVisible() || !r.isValid() || r.isEmpty())
    return std::nullopt;
  return rect_of(r);
}

}  // namespace kelozarne::tray::native
