#include "frame.hpp"

#include <algorithm>

#include "window_impl.hpp"

namespace ui::detail {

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
  for (int i = static_cast<int>(nodes.size()) - 1; i >= 0; --i) {
    const Node& n = nodes[static_cast<std::size_t>(i)];
    if (n.kind == Node::Kind::Div && n.clip.contains(p)) {
      hit = i;
      break;
    }
  }
  std::vector<int> path;
  for (int i = hit; i >= 0; i = nodes[static_cast<std::size_t>(i)].parent) {
    if (nodes[static_cast<std::size_t>(i)].clip.contains(p))
      path.push_back(i);
  }
  return path;
}

std::vector<int> Frame::focus_path(std::optional<unsigned long long> focus) const {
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
  std::reverse(path.begin(), path.end());
  return path;
}

const TextStyle& FrameBuilder::inherited(int parent) const {
  return parent < 0 ? window_.impl().base_text : frame_.nodes[static_cast<std::size_t>(parent)].text;
}

int FrameBuilder::add(Node node, int parent) {
  node.parent = parent;
  int index = static_cast<int>(frame_.nodes.size());
  frame_.nodes.push_back(std::move(node));
  if (parent >= 0)
    frame_.nodes[static_cast<std::size_t>(parent)].children.push_back(index);
  return index;
}

void FrameBuilder::expand_root(AnyElement root) {
  frame_.trees.push_back(std::move(root));
  if (Element* e = frame_.trees.back().get())
    e->expand(*this, -1);
}

void FrameBuilder::expand(Div& div, int parent) {
  Node node;
  node.kind = Node::Kind::Div;
  node.element = &div;
  node.style = div.parts().style;
  node.text = inherited(parent);
  div.parts().style.text.apply_to(node.text);
  // Identified boxes are named by the ids above them only, so their state survives changes of the
  // unidentified structure around them.
  if (parent < 0) {
    node.key = div.parts().id ? div.parts().id->to_string() : "";
  } else {
    int anchor = parent;
    while (anchor >= 0 && !frame_.nodes[static_cast<std::size_t>(anchor)].div()->parts().id) {
      anchor = frame_.nodes[static_cast<std::size_t>(anchor)].parent;
    }
    const Node& p = frame_.nodes[static_cast<std::size_t>(parent)];
    if (div.parts().id) {
      node.key = (anchor >= 0 ? frame_.nodes[static_cast<std::size_t>(anchor)].key : "") + "/" +
                 div.parts().id->to_string();
    } else {
      node.key = p.key + "." + std::to_string(p.children.size());
    }
  }
  int self = add(std::move(node), parent);
  for (auto& child : div.parts_.children) {
    if (Element* e = child.get())
      e->expand(*this, self);
  }
}

void FrameBuilder::expand(TextElement& text, int parent) {
  Node node;
  node.kind = Node::Kind::Text;
  node.element = &text;
  node.text = inherited(parent);
  node.block = window_.impl().text_block(text.text(), node.text);
  add(std::move(node), parent);
}

void FrameBuilder::expand(CustomElement& custom, int parent) {
  Node node;
  node.kind = Node::Kind::Custom;
  node.element = &custom;
  node.text = inherited(parent);
  auto& w = window_.impl();
  const TextStyle* saved = w.current_text;
  w.current_text = &node.text;
  node.style = custom.request_layout(window_, app_);
  w.current_text = saved;
  add(std::move(node), parent);
}

void FrameBuilder::expand(ViewElement& view, int parent) {
  frame_.entities.insert(view.view().id);
  auto& w = window_.impl();
  const TextStyle* saved = w.current_text;
  w.current_text = &inherited(parent);
  AnyElement tree = view.view().render(window_, app_);
  w.current_text = saved;
  frame_.trees.push_back(std::move(tree));
  if (Element* e = frame_.trees.back().get())
    e->expand(*this, parent);
}

}  // namespace ui::detail
