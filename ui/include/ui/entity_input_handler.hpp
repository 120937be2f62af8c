#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/app.hpp"
#include "ui/input.hpp"

// The usual input handler: an entity that edits text. Each operation runs as an update of the
// entity, calling the same-named member of T with the entity's context:
//
//   std::optional<Utf16Selection> selected_text_range(Window&, Context<T>&);
//   std::optional<Utf16Range> marked_text_range(Window&, Context<T>&);
//   std::optional<std::string> text_for_range(Utf16Range, Utf16Range& adjusted, Window&, Context<T>&);
//   void replace_text_in_range(std::optional<Utf16Range>, std::string_view, Window&, Context<T>&);
//   void replace_and_mark_text_in_range(std::optional<Utf16Range>, std::string_view,
//                                       std::optional<Utf16Range> selection, Window&, Context<T>&);
//   void unmark_text(Window&, Context<T>&);
//   std::optional<Bounds> bounds_for_range(Utf16Range, const Bounds& element, Window&, Context<T>&);
//   std::optional<std::size_t> character_index_for_point(Point, Window&, Context<T>&);
//
// The other operations keep the framework's answers. Register it in paint:
//   window.handle_input(focus, bounds, std::make_shared<ui::EntityInputHandler<TextField>>(entity));
namespace ui {

template <class T>
class EntityInputHandler : public InputHandler {
 public:
  explicit EntityInputHandler(Entity<T> entity) : entity_(std::move(entity)) {}

  std::optional<Utf16Selection> selected_text_range(Window& w, App& app) override {
    return entity_.update(app, [&](T& t, Context<T>& cx) { return t.selected_text_range(w, cx); });
  }
  std::optional<Utf16Range> marked_text_range(Window& w, App& app) override {
    return entity_.update(app, [&](T& t, Context<T>& cx) { return t.marked_text_range(w, cx); });
  }
  std::optional<std::string> text_for_range(Utf16Range range, Utf16Range& adjusted, Window& w,
                                            App& app) override {
    return entity_.update(app,
                          [&](T& t, Context<T>& cx) { return t.text_for_range(range, adjusted, w, cx); });
  }
  void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text, Window& w,
                             App& app) override {
    entity_.update(app, [&](T& t, Context<T>& cx) { t.replace_text_in_range(range, text, w, cx); });
  }
  void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                      std::optional<Utf16Range> selection, Window& w, App& app) override {
    entity_.update(
        app, [&](T& t, Context<T>& cx) { t.replace_and_mark_text_in_range(range, text, selection, w, cx); });
  }
  void unmark_text(Window& w, App& app) override {
    entity_.update(app, [&](T& t, Context<T>& cx) { t.unmark_text(w, cx); });
  }
  std::optional<Bounds> bounds_for_range(Utf16Range range, const Bounds& element, Window& w,
                                         App& app) override {
    return entity_.update(app,
                          [&](T& t, Context<T>& cx) { return t.bounds_for_range(range, element, w, cx); });
  }
  std::optional<std::size_t> character_index_for_point(Point point, Window& w, App& app) override {
    return entity_.update(app,
                          [&](T& t, Context<T>& cx) { return t.character_index_for_point(point, w, cx); });
  }

 private:
  Entity<T> entity_;
};

}  // namespace ui
