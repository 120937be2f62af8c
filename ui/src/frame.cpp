/*
 * Flattens the element trees of a window into a frame. A frame is a vector of nodes in pre-order,
 * where each node records its parent's index, its children's indices, its resolved text style and
 * a key. Views are rendered while they are expanded, and every rendered tree is kept in
 * `frame_.trees` because nodes point at their elements. The finished frame answers lookups by
 * element id, the chain of boxes under a point and the chain of boxes down to the focused one.
 */
#include "frame.hpp"

#include <algorithm>
#include <charconv>

#include "window_impl.hpp"

namespace ui::detail {

// Only divs carry ids, so the first div in pre-order with that id wins, and -1 means no div has
// it.
int Frame::find(const ElementId& id) const {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const Div* d = nodes[i].div();
    if (d && d->element_id() && *d->element_id() == id)
      return static_cast<int>(i);
  }
  return -1;
}

std::vector<int> Frame::hit_path(Point p) const {
  // Pre-order puts later siblings (painted on top) and descendants after their ancestors, so the
  // last box containing the point is the innermost visible one.
  int hit = -1;
  // Scanning backwards finds the last div whose clip holds the point. Text and custom nodes are
  // never hit themselves.
  for (int i = static_cast<int>(nodes.size()) - 1; i >= 0; --i) {
    const Node& n = nodes[static_cast<std::size_t>(i)];
    if (n.kind == Node::Kind::Div && n.clip.contains(p)) {
      hit = i;
      break;
    }
  }
  std::vector<int> path;
  // Walks up the parents from the hit and keeps only the ancestors whose clip also holds the
  // point, innermost first. When nothing is hit, `hit` is -1 and the path is empty.
  for (int i = hit; i >= 0; i = nodes[static_cast<std::size_t>(i)].parent) {
    if (nodes[static_cast<std::size_t>(i)].clip.contains(p))
      path.push_back(i);
  }
  return path;
}

std::vector<int> Frame::focus_path(std::optional<unsigned long long> focus) const {
  // With no focus, or a focus id that no div tracks, the path is just the root [0]. An empty frame
  // gives an empty path.
  int focused = nodes.empty() ? -1 : 0;
  if (focus) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const Div* d = nodes[i].div();
      if (d && d->parts().focus && d->parts().focus->id() == *focus) {
        focused = static_cast<int>(i);
        break;
      }
    }
  }
  std::vector<int> path;
  for (int i = focused; i >= 0; i = nodes[static_cast<std::size_t>(i)].parent)
    path.push_back(i);
  // Reversed to run from the root to the focused node, the opposite order to `hit_path`.
  std::reverse(path.begin(), path.end());
  return path;
}

const TextStyle& FrameBuilder::inherited(int parent) const {
  // Top-level nodes inherit the window's base text style.
  return parent < 0 ? window_.impl().base_text : frame_.nodes[static_cast<std::size_t>(parent)].text;
}

// Nodes are made in place: a node is large, and a frame has dozens.
Node& FrameBuilder::add(Node::Kind kind, Element& element, int parent) {
  // `emplace_back` may reallocate `nodes`, which invalidates references to earlier nodes. Callers
  // must not hold a `Node&` across another `add`.
  Node& node = frame_.nodes.emplace_back();
  node.kind = kind;
  // The node points at its element, which stays alive in `frame_.trees` for as long as the frame
  // does.
  node.element = &element;
  node.parent = parent;
  node.text = inherited(parent);
  return node;
}

// Links the node added last, so it must run right after `add` and before any child of that node is
// added.
void FrameBuilder::link(int parent) {
  if (parent >= 0)
    frame_.nodes[static_cast<std::size_t>(parent)].children.push_back(static_cast<int>(frame_.nodes.size()) -
                                                                      1);
}

void FrameBuilder::expand_root(AnyElement root) {
  frame_.trees.push_back(std::move(root));
  if (Element* e = frame_.trees.back().get())
    e->expand(*this, -1);
}

// Identified boxes are named by the ids above them only, so their state survives changes of the
// unidentified structure around them; the others by their place under their parent.
std::string FrameBuilder::key_of(const Div& div, int parent) const {
  std::string key;
  if (parent < 0) {
    if (div.parts().id)
      key = div.parts().id->to_string();
    return key;
  }
  const Node& p = frame_.nodes[static_cast<std::size_t>(parent)];
  if (div.parts().id) {
    int anchor = parent;
    while (anchor >= 0 && !frame_.nodes[static_cast<std::size_t>(anchor)].div()->parts().id)
      anchor = frame_.nodes[static_cast<std::size_t>(anchor)].parent;
    if (anchor >= 0)
      key = frame_.nodes[static_cast<std::size_t>(anchor)].key;
    key += '/';
    key += div.parts().id->to_string();
    return key;
  }
  char place[24];
  // The sibling index is the parent's child count before this node is linked, and it counts
  // children of every kind. A `size_t` has at most 20 digits, so the buffer holds it.
  const auto end = std::to_chars(place, place + sizeof place, p.children.size()).ptr;
  key.reserve(p.key.size() + 1 + static_cast<std::size_t>(end - place));
  key = p.key;
  key += '.';
  key.append(place, end);
  return key;
}

void FrameBuilder::expand(Div& div, int parent) {
  {
    Node& node = add(Node::Kind::Div, div, parent);
    node.style = div.parts().style;
    // The div's own text refinements are laid over the inherited style, which gives the style its
    // children inherit.
    div.parts().style.text.apply_to(node.text);
    node.key = key_of(div, parent);
    node.children.reserve(div.parts_.children.size());
  }
  link(parent);
  // Taken after `link` and before any child is added, when the div is still the last node.
  const int self = static_cast<int>(frame_.nodes.size()) - 1;
  for (auto& child : div.parts_.children) {
    if (Element* e = child.get())
      e->expand(*this, self);
  }
}

void FrameBuilder::expand(TextElement& text, int parent) {
  Node& node = add(Node::Kind::Text, text, parent);
  // The text is shaped with the node's resolved style.
  node.block = window_.impl().text_block(text.text(), node.text);
  link(parent);
}

void FrameBuilder::expand(CustomElement& custom, int parent) {
  Node& node = add(Node::Kind::Custom, custom, parent);
  auto& w = window_.impl();
  const TextStyle* saved = w.current_text;
  // While it lays out, the element reads this node's style through the window's text context. The
  // previous pointer is restored afterwards, so nested uses unwind correctly.
  w.current_text = &node.text;
  node.style = custom.request_layout(window_, app_);
  w.current_text = saved;
  link(parent);
}

void FrameBuilder::expand(ViewElement& view, int parent) {
  // The view adds no node of its own. It records its entity in the frame, and its rendered tree is
  // expanded under the view's parent.
  frame_.entities.insert(view.view().id);
  auto& w = window_.impl();
  const TextStyle* saved = w.current_text;
  // Rendering adds no nodes, so this pointer into `nodes` stays valid until it is restored.
  w.current_text = &inherited(parent);
  AnyElement tree = view.view().render(window_, app_);
  w.current_text = saved;
  frame_.trees.push_back(std::move(tree));
  if (Element* e = frame_.trees.back().get())
    e->expand(*this, parent);
}

}  // namespace ui::detail
