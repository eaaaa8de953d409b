#include "platform/Node.h"

#include <algorithm>

#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Widgets.h"

namespace platform {

Node* NodeHandle::Get() const {
  // The weak pointer is empty once the node is freed; the flag turns false earlier, when the node
  // is marked dying. Both must be tested before node_ is handed out.
  auto alive = alive_.lock();
  return alive && *alive ? node_ : nullptr;
}

Node::Node(std::string name) : name_(std::move(name)) {}

Node::~Node() {
  TearDown();
}

void Node::TearDown() {
  *alive_ = false;
  // Children go first so that no component outlives the nodes it may point into.
  children_.clear();
  // The engine must drop its pointers before the components are freed.
  for (auto& c : components_)
    if (engine_) engine_->Forget(c.get());
  components_.clear();
}

Node* Node::AddChild(std::unique_ptr<Node> child) {
  Node* raw = child.get();
  raw->parent_ = this;
  children_.push_back(std::move(child));
  MarkLayout();
  if (engine_) {
    raw->AttachTo(engine_);
    engine_->MarkRedraw();
  }
  return raw;
}

void Node::Raise(Node* child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [child](const std::unique_ptr<Node>& c) { return c.get() == child; });
  if (it == children_.end() || it + 1 == children_.end()) return;
  std::rotate(it, it + 1, children_.end());
  MarkLayout();
  if (engine_) engine_->MarkRedraw();
}

void Node::MarkLayout() {
  layout_dirty_ = true;
  // The marks above stop at one already made, and at a hidden node: showing it marks its parent.
  for (Node* n = this; n && !n->subtree_dirty_; n = n->parent_) {
    n->subtree_dirty_ = true;
    if (!n->shown_) break;
  }
}

void Node::ArrangeChanged(LayoutCount& count) {
  if (!subtree_dirty_ || !shown_) return;
  ++count.visited;
  if (layout_dirty_) {
    if (grid_) {
      grid_->Arrange();
      ++count.arranged;
    }
    layout_dirty_ = false;  // after Arrange: the cells it moves mark this node again
  }
  subtree_dirty_ = false;
  for (auto& child : children_) child->ArrangeChanged(count);
}

void Node::AttachTo(Engine* engine) {
  engine_ = engine;
  // AddComponent registers components added once the engine is known; this covers those added
  // before.
  for (auto& c : components_)
    if (c->Updating()) engine->SetUpdating(c.get(), true);
  for (auto& child : children_) child->AttachTo(engine);
}

Node* Node::FindOrNull(std::string_view path) const {
  // An empty path gives this node, and empty parts are skipped, so "a//b" finds the same node as
  // "a/b". Among children of equal name the first that is not dying wins.
  const Node* at = this;
  while (!path.empty() && at) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty()) continue;
    const Node* next = nullptr;
    for (auto& child : at->children_) {
      if (!child->dying_ && child->name_ == part) {
        next = child.get();
        break;
      }
    }
    at = next;
  }
  return const_cast<Node*>(at);
}

Node* Node::Find(std::string_view path) const {
  Node* found = FindOrNull(path);
  if (!found) LogError("node not found: " + Path() + "/" + std::string(path));
  return found;
}

std::string Node::Path() const {
  if (!parent_) return name_;
  return parent_->Path() + "/" + name_;
}

bool Node::ShownInTree() const {
  for (const Node* n = this; n; n = n->parent_)
    if (!n->shown_ || n->dying_) return false;
  return true;
}

void Node::SetShown(bool shown) {
  if (shown_ == shown) return;
  shown_ = shown;
  // The parent's grid counts shown children; from the parent down, the walk also reaches what
  // changed inside this node while it was hidden.
  if (parent_) parent_->MarkLayout();
  if (engine_) engine_->MarkRedraw();
}

void Node::SetRect(const Rect& r) {
  const bool moved = r.x != rect_.x || r.y != rect_.y || r.w != rect_.w || r.h != rect_.h;
  rect_ = r;
  // A grid's cell moved or resized by hand goes back to its place.
  if (moved && parent_ && parent_->grid_) parent_->MarkLayout();
  if (engine_) engine_->MarkRedraw();
}

void Node::SetPosition(float x, float y) {
  SetRect({x, y, rect_.w, rect_.h});
}
void Node::SetSize(float w, float h) {
  SetRect({rect_.x, rect_.y, w, h});
}

Rect Node::WorldRect() const {
  Rect r = rect_;
  // Only offsets add up: a node at (5, 5) in a parent at (10, 20) lands at (15, 25) with its own
  // size.
  for (const Node* p = parent_; p; p = p->parent_) {
    r.x += p->rect_.x;
    r.y += p->rect_.y;
  }
  return r;
}

void Node::ReserveComponents(size_t more) {
  components_.reserve(components_.size() + more);
}

Component* Node::AddComponent(std::unique_ptr<Component> component) {
  Component* raw = component.get();
  raw->node_ = this;
  components_.push_back(std::move(component));
  if (!grid_)
    if ((grid_ = dynamic_cast<Grid*>(raw))) MarkLayout();
  if (engine_ && raw->Updating()) engine_->SetUpdating(raw, true);
  return raw;
}

void Node::Destroy() {
  if (dying_) return;
  MarkDying();
  if (parent_) parent_->MarkLayout();  // a grid skips a dying child at once
  if (engine_) {
    engine_->QueueDestroy(this);
  } else if (parent_) {
    parent_->Detach(this);  // frees this node: nothing may touch it afterwards
  }
}

void Node::MarkDying() {
  dying_ = true;
  *alive_ = false;
  // Routines die with their owner at once: they never resume after the owner is queued.
  for (auto& c : components_) {
    c->StopRoutines();
    if (engine_) engine_->SetUpdating(c.get(), false);
  }
  for (auto& child : children_) child->MarkDying();
}

std::unique_ptr<Node> Node::Detach(Node* child) {
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (it->get() == child) {
      std::unique_ptr<Node> out = std::move(*it);
      children_.erase(it);
      out->parent_ = nullptr;
      MarkLayout();
      if (engine_) engine_->MarkRedraw();
      return out;
    }
  }
  return nullptr;
}

NodeHandle Node::Handle() {
  return NodeHandle(this, alive_);
}

}  // namespace platform
