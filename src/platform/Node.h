#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Component;
class Engine;
class Grid;

// Position and size in logical pixels, relative to the parent's top-left corner.
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  bool Contains(float px, float py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

class Node;

// A reference that resolves to null once the node is destroyed (or queued for it).
// Hold one of these, never a raw pointer, across a routine's wait.
class NodeHandle {
 public:
  NodeHandle() = default;
  Node* Get() const;
  explicit operator bool() const { return Get() != nullptr; }
  Node* operator->() const { return Get(); }

 private:
  friend class Node;
  NodeHandle(Node* node, std::weak_ptr<bool> alive) : node_(node), alive_(std::move(alive)) {}
  Node* node_ = nullptr;
  std::weak_ptr<bool> alive_;
};

// A named object of the scene tree: children, a shown flag, a layout rectangle, components.
class Node {
 public:
  explicit Node(std::string name);
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  Node* Parent() const { return parent_; }
  Engine* engine() const { return engine_; }
  const std::vector<std::unique_ptr<Node>>& Children() const { return children_; }
  Node* ChildAt(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }

  Node* AddChild(std::unique_ptr<Node> child);
  // Moves a child to the end of the list: drawn above its siblings, as if just added.
  void Raise(Node* child);
  // Looks a descendant up by a path of names separated by "/". Null when absent.
  Node* FindOrNull(std::string_view path) const;
  // The same, but a missing node is logged loudly with its full path.
  Node* Find(std::string_view path) const;
  std::string Path() const;

  bool Shown() const { return shown_; }
  bool ShownInTree() const;
  void SetShown(bool shown);

  const Rect& rect() const { return rect_; }
  void SetRect(const Rect& r);
  void SetPosition(float x, float y);
  void SetSize(float w, float h);
  Rect WorldRect() const;

  template <class T>
  T* Get() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  // First component of type T on this node or any descendant, depth first.
  template <class T>
  T* GetInChildren() const {
    if (T* t = Get<T>()) return t;
    for (auto& child : children_)
      if (T* t = child->GetInChildren<T>()) return t;
    return nullptr;
  }
  template <class T>
  void CollectInChildren(std::vector<T*>& out) const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (auto& child : children_) child->CollectInChildren(out);
  }
  template <class T, class... Args>
  T* Add(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    AddComponent(std::move(c));
    return raw;
  }
  Component* AddComponent(std::unique_ptr<Component> component);
  // Room for `more` components to be added without growing the list step by step.
  void ReserveComponents(size_t more);
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

  // Queues the node and its subtree for removal at the end of the frame.
  void Destroy();
  bool Dying() const { return dying_; }
  NodeHandle Handle();

  // Called by the engine: detaches and frees a child queued for removal.
  std::unique_ptr<Node> Detach(Node* child);
  void AttachTo(Engine* engine);
  void MarkDying();

  // Layout runs only where something changed: a node whose children a grid must place again
  // (a child added, removed, shown, hidden or moved off its cell) marks itself, and the path up
  // to the scene shows where to look. A hidden subtree keeps its marks until it shows again.
  bool LayoutPending() const { return subtree_dirty_; }
  struct LayoutCount {
    int visited = 0;   // nodes on a changed path
    int arranged = 0;  // grids that placed their children
  };
  void ArrangeChanged(LayoutCount& count);

 private:
  void TearDown();
  void MarkLayout();
  std::string name_;
  Node* parent_ = nullptr;
  Engine* engine_ = nullptr;
  std::vector<std::unique_ptr<Node>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Rect rect_;
  Grid* grid_ = nullptr;  // found once, when the component is added
  bool shown_ = true;
  bool dying_ = false;
  // A new node has never been laid out.
  bool layout_dirty_ = true;
  bool subtree_dirty_ = true;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform
