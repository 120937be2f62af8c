#pragma once

#include <QBackingStore>
#include <QBasicTimer>
#include <QImage>
#include <QWindow>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "frame.hpp"
#include "ui/window.hpp"
#include "x11.hpp"

class QKeyEvent;
class QInputMethodEvent;
class QInputMethodQueryEvent;
class QPainter;

namespace ui {

class NativeWindow;

namespace detail {
// What a text block is shaped from. Looked up by views into the frame's elements, so that finding the
// block of an unchanged text allocates nothing.
struct TextKeyView {
  std::string_view text, family;
  float size = 0;
  int weight = 0;
  float line_height = 0;
  friend bool operator==(const TextKeyView&, const TextKeyView&) = default;
};
struct TextKey {
  explicit TextKey(const TextKeyView& v)
      : text(v.text), family(v.family), size(v.size), weight(v.weight), line_height(v.line_height) {}
  TextKeyView view() const { return {text, family, size, weight, line_height}; }
  std::string text, family;
  float size;
  int weight;
  float line_height;
};
struct TextKeyHash {
  using is_transparent = void;
  std::size_t operator()(const TextKeyView& k) const;
  std::size_t operator()(const TextKey& k) const { return (*this)(k.view()); }
};
struct TextKeyEqual {
  using is_transparent = void;
  static TextKeyView view(const TextKeyView& k) { return k; }
  static TextKeyView view(const TextKey& k) { return k.view(); }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    return view(a) == view(b);
  }
};
struct TextBlocks {
  std::vector<std::shared_ptr<TextBlock>> blocks;
  std::uint64_t frame = 0;  // the last frame that used them
  std::size_t used = 0;     // how many that frame used
};
}  // namespace detail

struct Window::Impl {
  Impl(App& app, unsigned long long id, detail::AnyView root);
  ~Impl();

  // ---- the platform window (window.cpp) ----
  std::expected<void, Error> open(const WindowOptions& options);
  void hide();
  bool shows(EntityId id) const { return !frame || frame->entities.contains(id); }
  void schedule();
  // Copies the image to the screen: `area` of it (device pixels), or all of it.
  void flush_to_screen(std::optional<QRect> area = std::nullopt);
  // On X11, the window's pixels as a put image goes to them (none elsewhere, or when the window's
  // pixels are laid out otherwise: the backing store then copies).
  detail::WindowImage* x11_image();

  // ---- frames (window_paint.cpp) ----
  void draw();
  // The shaped text of a text element: reused from the previous frame when text and font match, as a
  // view redraws mostly the same texts every frame, so a text is laid out once at each width.
  std::shared_ptr<detail::TextBlock> text_block(const std::string& text, const TextStyle& style);
  void prepaint_node(int n, const TextStyle& text);
  // Settles what node n and what it holds draw (Node::painted) with `text` inherited and `clip` the
  // clipping around it: hover styles, custom elements' painting (recorded), the area each may touch.
  void record_node(int n, const TextStyle& text, const Bounds& clip);
  // Paints `area` (device pixels) of `target` afresh from the recorded frame `building`.
  void paint(QImage& target, const QRect& area);
  // Paints node n and what it holds at `opacity` within the current layer, skipping what lies outside
  // the dirty rectangle; a box with an opacity of its own is painted as one group (paint_group).
  void paint_node(int n, float opacity);
  // The last box in paint order whose opaque fill covers every pixel of the dirty rectangle, with no
  // clip or opacity around it (what is painted before it there is hidden by it); -1 when none does.
  int covering_box() const;
  // Paints box `cover` and everything painted after it: the rest of each box around it.
  void paint_over(int cover);
  void paint_div(int n, float opacity);
  void paint_group(int n, float opacity);
  void paint_box(const Bounds& b, const std::optional<Color>& background, const Edges<float>& border,
                 Color border_color, Corners radii);
  bool touches_dirty(const Bounds& b) const;
  // Whether the dirty part of `box` keeps clear of its rounded corners and of its edges (with its border).
  bool inside_corners_and_border(const QRectF& box, const Edges<float>& border, Corners radii) const;
  // The device pixels a window area touches, and the window area of device pixels, at `ratio`.
  QRect device_rect(const Bounds& b) const;
  QRectF logical_rect(const QRect& pixels) const;

  // ---- input and focus (window_input.cpp) ----
  void mouse_down(const MouseDownEvent& e);
  void mouse_up(const MouseUpEvent& e);
  void mouse_move(const MouseMoveEvent& e);
  void mouse_left();
  void wheel(Point position, float dy);
  bool key_down(const QKeyEvent& e);
  std::shared_ptr<detail::Frame> track_pointer(Point p);
  void focus(std::optional<unsigned long long> id);
  bool has_input_focus() const;  // the native window is the application's focus window
  bool dispatch(const Action& action, const std::vector<int>& path);
  const KeyBinding* binding_for(const Keystroke& stroke, const detail::Frame* frame,
                                const std::vector<int>& path) const;
  bool hovered(const detail::Node& n) const { return mouse_known && n.clip.contains(mouse); }
  void update_hover_and_cursor();

  // ---- the text-input client (ime.cpp) ----
  void input_method(const QInputMethodEvent& e);
  void input_query(QInputMethodQueryEvent& e);
  void sync_input_method();
  void end_composition();
  const detail::InputRegistration* focused_input() const;

  App& app;
  Window* self = nullptr;
  unsigned long long id;
  detail::AnyView root;
  std::unique_ptr<NativeWindow> native;
  std::shared_ptr<detail::Frame> frame;     // the last drawn frame: input is routed by it
  std::shared_ptr<detail::Frame> building;  // the frame being drawn
  QImage image;
  std::optional<detail::WindowImage> x11_pixels;
  unsigned long x11_tried = 0;  // the native window x11_pixels was last looked for
  qreal ratio = 1;              // device pixels per window unit, as of the last draw
  QRect painted_area;           // device pixels of `image` the last draw painted and flushed
  QRect dirty;                  // the part being painted
  bool clipping = false;        // painting less than the whole image
  int painted_boxes = 0;        // boxes the last draw filled or bordered
  std::vector<detail::PaintOp>* recording = nullptr;  // where a custom element's painting goes
  bool scheduled = false;
  bool closed = false;  // removed from the app; destroyed on a later turn
  std::optional<unsigned long long> focused;
  // The focus the input method was last told takes text input; none when it was told none does.
  std::optional<unsigned long long> input_method_focus;
  TextStyle base_text;
  float rem = 16;
  const TextStyle* current_text = nullptr;
  QPainter* painter = nullptr;
  Point mouse;
  bool mouse_known = false;
  std::vector<std::string> pressed;  // keys of the clickable boxes under the last press
  MouseDownEvent last_down;
  std::unordered_map<std::string, float> scroll;
  std::vector<int> hover_painted;  // hover-styled boxes drawn hovered in the last frame
  Cursor cursor = Cursor::Arrow;
  // By text and font; the n-th text element of a frame with the same text and font gets the n-th block
  // of the frame before, so each keeps the width it is laid out at from frame to frame.
  std::unordered_map<detail::TextKey, detail::TextBlocks, detail::TextKeyHash, detail::TextKeyEqual> texts;
  std::uint64_t frames_built = 0;
};

class NativeWindow : public QWindow {
 public:
  explicit NativeWindow(Window::Impl& w);
  QBackingStore store;
  // Draws on the event loop's next turn when the app has not drawn the frame before the loop waits. A
  // timer rather than a posted call: posting wakes the loop through its wake-up descriptor (a write and
  // a read, every frame), a due timer is seen by the turn's own poll.
  QBasicTimer draw_soon;

 protected:
  bool event(QEvent* e) override;

 private:
  Window::Impl& w_;
};

namespace detail {
Image image_of(const QImage& image);
std::optional<Keystroke> keystroke_from(const QKeyEvent& e);
// The same stroke on the Latin key of the same physical key, when `typed` names a key of another
// script and holds a modifier; none otherwise.
std::optional<Keystroke> latin_keystroke(const QKeyEvent& e, const Keystroke& typed);
void apply_input_method_event(InputHandler& handler, const QInputMethodEvent& e, Window& window, App& app);
void answer_input_query(InputHandler& handler, const Bounds& bounds, QInputMethodQueryEvent& e,
                        Window& window, App& app);
}  // namespace detail

}  // namespace ui
