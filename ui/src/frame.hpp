#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "qt_text.hpp"
#include "ui/element.hpp"
#include "ui/input.hpp"
#include "ui/style.hpp"
#include "ui/window.hpp"

// One frame: the element tree flattened into nodes (pre-order), with layout results and what the
// window needs between frames to route input.
namespace ui::detail {

// A shaped line a custom element painted, with where it went.
struct LineOp {
  ShapedLine line;
  Point origin;
  float line_height = 0;
};
// What a custom element painted, in order.
using PaintOp = std::variant<Quad, LineOp>;

// What a node drew in its frame: enough to draw it again, and to tell whether the next frame draws it
// differently.
struct Painted {
  bool shown = false;  // painting reached it: its parents' clips leave it room
  Bounds area;         // what its own drawing may touch (ink beyond the box too), within the clips around it
  Bounds reach;        // the area of it and of everything inside it
  // a box, with its hover style applied
  std::optional<Color> background;
  Edges<float> border;
  Color border_color;
  Corners radii;
  float opacity = 1;
  bool clips = false;
  QRect layer;  // a box with an opacity of its own is drawn into a layer of these device pixels
  // a text: its colour and underline as drawn
  Color color;
  std::optional<Underline> underline;
  // a custom element
  std::vector<PaintOp> ops;
};

struct Node {
  enum class Kind { Div, Text, Custom };
  Kind kind = Kind::Div;
  Element* element = nullptr;
  Style style;     // layout and paint (a copy; the element keeps its own)
  TextStyle text;  // inherited text style inside this node, before hover
  int parent = -1;
  std::vector<int> children;
  std::string key;  // id path of identified boxes ("" without an id)

  // layout, relative to the parent's border box
  Point offset;
  Size size;
  float content_height = 0;  // extent of the children, for scrolling
  // absolute, after scrolling
  Bounds bounds;
  Bounds clip;         // the visible part for hit tests
  float scroll_y = 0;  // applied to the children of a scrolling box

  std::shared_ptr<TextBlock> block;  // text nodes
  Painted painted;

  // memoised intrinsic widths
  std::optional<float> min_content, max_content;
  struct Measured {
    std::optional<float> w, h, pw, ph;
    Size size;
  };
  std::optional<Measured> measured;

  Div* div() const { return kind == Kind::Div ? static_cast<Div*>(element) : nullptr; }
  CustomElement* custom() const {
    return kind == Kind::Custom ? static_cast<CustomElement*>(element) : nullptr;
  }
};

struct InputRegistration {
  unsigned long long focus = 0;
  Bounds bounds;
  std::shared_ptr<InputHandler> handler;
};

// A question the layout asked a text node and the answer it heard.
struct TextAnswer {
  enum class Ask : std::uint8_t { MaxContent, MinContent, HeightFor };
  int node = 0;
  Ask ask = Ask::MaxContent;
  float width = 0;  // of HeightFor
  float answer = 0;
};

struct Frame {
  std::vector<AnyElement> trees;  // keeps the elements of this frame alive
  std::vector<Node> nodes;
  // What the layout was for: the window's size, and every answer of the texts, in the order asked. Given
  // boxes styled alike, the same answers make the same layout.
  std::optional<Size> laid_for;
  std::vector<TextAnswer> text_answers;
  std::unordered_set<EntityId> entities;  // the views drawn in this frame
  std::vector<InputRegistration> inputs;

  // Index of the first box with this id, or -1.
  int find(const ElementId& id) const;
  // The hit path at `p`: the innermost visible box under `p` and its ancestors that contain `p`,
  // innermost first.
  std::vector<int> hit_path(Point p) const;
  // The root-to-node path of the box that tracks `focus` (the root alone when none does).
  std::vector<int> focus_path(std::optional<unsigned long long> focus) const;
};

// Fills a frame from elements; also renders child views.
class FrameBuilder {
 public:
  FrameBuilder(Frame& frame, Window& window, App& app) : frame_(frame), window_(window), app_(app) {}
  // Expands a tree the frame now owns.
  void expand_root(AnyElement root);

  void expand(Div& div, int parent);
  void expand(TextElement& text, int parent);
  void expand(CustomElement& custom, int parent);
  void expand(ViewElement& view, int parent);

 private:
  // A new last node under `parent`, with the text style it inherits; link() then makes it the parent's
  // next child (after its key, which counts the children before it, is made).
  Node& add(Node::Kind kind, Element& element, int parent);
  void link(int parent);
  std::string key_of(const Div& div, int parent) const;
  const TextStyle& inherited(int parent) const;

  Frame& frame_;
  Window& window_;
  App& app_;
  TextStyle root_text_;
};

// The smallest bounds holding both (an empty one holds nothing).
Bounds hull(const Bounds& a, const Bounds& b);

// The part of the window that `after` draws differently from `before` (both recorded for painting at the
// same size): an empty area when nothing changed, none when the trees differ in shape.
std::optional<Bounds> changed_area(const Frame& before, const Frame& after);

// Lays out the whole frame for a window of `viewport` size, then places every node absolutely. With the
// frame `before` it, sizes are taken from that one when nothing they come from changed: the same boxes,
// styled alike for layout, in a window of the same size, whose texts measure as they did.
void layout_frame(Frame& frame, Size viewport, float rem_size,
                  const std::function<float(const std::string&)>& scroll_offset,
                  const Frame* before = nullptr);

}  // namespace ui::detail
