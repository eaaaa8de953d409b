#include "platform/Engine.h"

#include <algorithm>

#include "platform/Actions.h"
#include "platform/Component.h"
#include "platform/Cpus.h"
#include "platform/Fields.h"
#include "platform/Log.h"
#include "platform/Renderer.h"
#include "platform/Widgets.h"

namespace platform {
namespace {

constexpr int kMaxTemplateDepth = 16;

struct Registered {
  ComponentFactory factory;
  const Fields* fields = nullptr;
};

std::map<std::string, Registered, std::less<>>& Registry() {
  // A local static exists from its first use, whatever the order of static initialisation. All
  // engines share it.
  static std::map<std::string, Registered, std::less<>> registry;
  return registry;
}

bool HasAncestorIn(const Node* node, const std::vector<Node*>& queue) {
  for (const Node* p = node->Parent(); p; p = p->Parent())
    if (std::find(queue.begin(), queue.end(), p) != queue.end()) return true;
  return false;
}

}  // namespace

Engine::Engine(EngineConfig config) : config_(config), random_(config.seed) {
  RegisterWidgets();
  // Scene files and tables load in the background: a few threads at most, from the CPUs we may use.
  for (int i = 0, n = BackgroundThreads(); i < n; ++i)
    workers_.emplace_back([this] { WorkerLoop(); });
}

Engine::~Engine() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_cv_.notify_all();
  for (auto& t : workers_) t.join();
  if (scene_) scene_->MarkDying();
  // Freed in the body, while updaters_ and scheduler_ still exist, because component destructors
  // call Forget.
  scene_.reset();
  scheduler_.KillAll();
}

void Engine::RegisterComponent(const std::string& name, ComponentFactory factory,
                               const Fields* fields) {
  Registry()[name] = {std::move(factory), fields};
}

const Fields* Engine::DeclaredFields(std::string_view name) {
  auto it = Registry().find(name);
  return it == Registry().end() ? nullptr : it->second.fields;
}

const Json& Engine::ActionNames(std::string_view panel) {
  static const Json kNone = Json::object();
  if (!action_names_) {
    action_names_ = ReadJsonObject(*config_.files, "Settings/actions.json");
    // A failed read becomes an empty table, so the file is neither read nor reported again.
    if (!action_names_) action_names_ = Json::object();
  }
  auto it = action_names_->find(panel);
  return it != action_names_->end() && it->is_object() ? *it : kNone;
}

void Engine::LoadScene(std::string name) {
  // Only the read starts here; Frame switches once it is ready. Another call before then replaces
  // both the name and the load, so the last scene asked for wins.
  pending_scene_ = std::move(name);
  std::string path = "Scenes/" + pending_scene_ + ".json";
  DataFolder* files = config_.files;
  scene_load_ =
      RunInBackground<std::optional<Json>>([files, path] { return ReadJsonObject(*files, path); });
}

Pending<std::optional<Json>> Engine::LoadJsonInBackground(std::string path) {
  const DataFolder* files = config_.files;
  return RunInBackground<std::optional<Json>>(
      [files, path = std::move(path)] { return ReadJsonObject(*files, path); });
}

void Engine::SwitchScene() {
  std::optional<Json> desc = std::move(scene_load_.Value());
  std::string name = std::exchange(pending_scene_, {});
  if (!desc || !desc->is_object() || !desc->contains("root")) {
    LogError("scene " + name + " cannot be loaded; staying on " + scene_name_);
    return;
  }
  if (scene_) {
    scene_->MarkDying();
    FlushDestroyed();
    scene_.reset();
  }
  pending_start_.clear();
  focused_ = nullptr;
  scene_ = BuildNode((*desc)["root"], "Scenes/" + name + ".json");
  scene_->SetRect({0, 0, static_cast<float>(kLogicalWidth), static_cast<float>(kLogicalHeight)});
  scene_name_ = name;
  scene_->AttachTo(this);
  panels_.SceneOpened();
  MarkRedraw();
  StartComponents(*scene_);
  Layout();
}

const Json* Engine::Template(std::string_view name) {
  auto it = template_cache_.find(name);
  if (it == template_cache_.end()) {
    std::string path = "Prefabs/" + std::string(name) + ".json";
    // A failed read is cached as well, so a missing template is reported once and not at every
    // use.
    it = template_cache_.emplace(std::string(name), ReadJsonObject(*config_.files, path)).first;
  }
  return it->second ? &*it->second : nullptr;
}

// The file a description comes from, in parts: most are never named in a report.
struct Engine::Source {
  // Views, not copies: the strings must outlive the build.
  std::string_view folder, file, extension;
  bool Unnamed() const { return folder.empty() && file.empty() && extension.empty(); }
};

// Where a node's description sits: its file and its path below the file's root.
struct Engine::Place {
  const Source& source;
  const Place* parent;  // null for the root
  const Node& node;

  std::string Path() const {
    if (!parent) return "";
    const std::string above = parent->Path();
    return (above.empty() ? "" : above + "/") + node.Name();
  }
  // " in Prefabs/Hit.json at Panel/Text", or " on node Text" for a description of no file.
  std::string Text() const {
    if (source.Unnamed()) return " on node " + node.Name();
    return " in " + std::string(source.folder) + std::string(source.file) +
           std::string(source.extension) + " at " + (parent ? Path() : "its root");
  }
};

Node* Engine::Instantiate(std::string_view template_name, Node* parent) {
  // Null comes back without a parent or a readable template, so callers must test the result.
  if (!parent) return nullptr;
  const Json* desc = Template(template_name);
  if (!desc) return nullptr;
  Node* node =
      parent->AddChild(BuildNode(*desc, 0, Source{"Prefabs/", template_name, ".json"}, nullptr));
  // Like a freshly made object: its components start before the next frame, after the caller
  // has filled in their fields.
  pending_start_.push_back(node->Handle());
  return node;
}

std::unique_ptr<Node> Engine::BuildNode(const Json& desc, const std::string& source) {
  return BuildNode(desc, 0, Source{"", source, ""}, nullptr);
}

// A "prefab" is built first and the description is laid over it: name, rect and shown replace the
// template's values, while components and children are added to it. The same source goes down to
// the children, but a template starts a path of its own.
std::unique_ptr<Node> Engine::BuildNode(const Json& desc, int depth, const Source& source,
                                        const Place* parent) {
  if (!desc.is_object()) {
    LogError("node description is not an object: " + desc.dump().substr(0, 80));
    // An empty node instead of null, since callers use the result unchecked.
    return std::make_unique<Node>("");
  }
  std::unique_ptr<Node> node;
  if (auto prefab = desc.find("prefab"); prefab != desc.end() && prefab->is_string()) {
    const std::string& name = prefab->get_ref<const std::string&>();
    // Depth grows with nested templates, not with children. A template that names itself therefore
    // ends in an empty node at depth 16.
    const Json* base = depth < kMaxTemplateDepth ? Template(name) : nullptr;
    node = base ? BuildNode(*base, depth + 1, Source{"Prefabs/", name, ".json"}, nullptr)
                : std::make_unique<Node>("");
  } else {
    node = std::make_unique<Node>("");
  }
  if (auto name = desc.find("name"); name != desc.end() && name->is_string())
    node->SetName(name->get<std::string>());
  if (auto rect = desc.find("rect"); rect != desc.end() && rect->is_array() && rect->size() == 4) {
    Rect r;
    float* parts[] = {&r.x, &r.y, &r.w, &r.h};
    // An entry that is not a number counts as 0.
    for (int i = 0; i < 4; ++i) *parts[i] = (*rect)[i].is_number() ? (*rect)[i].get<float>() : 0;
    node->SetRect(r);
  }
  if (auto shown = desc.find("shown"); shown != desc.end() && shown->is_boolean())
    node->SetShown(shown->get<bool>());
  // Reports name a node by its path below the file's root, as scene lookups do.
  const Place place{source, parent, *node};
  LoadComponents(*node, desc, place);
  if (auto children = desc.find("children"); children != desc.end() && children->is_array())
    for (const Json& child : *children) node->AddChild(BuildNode(child, depth, source, &place));
  return node;
}

void Engine::LoadComponents(Node& node, const Json& desc, const Place& place) {
  // Passed as a function, so the path is put together only when there is something to report.
  const std::function<std::string()> where = [&place] { return place.Text(); };
  auto list = desc.find("components");
  if (list == desc.end() || !list->is_array()) return;
  node.ReserveComponents(list->size());
  for (const Json& fields : *list) {
    const std::string type = fields.is_object() ? fields.value("component", std::string()) : "";
    auto entry = Registry().find(type);
    if (entry == Registry().end()) {
      LogError("unknown component \"" + type + "\"" + where());
      continue;
    }
    Component* c = node.AddComponent(entry->second.factory());
    // Declared fields are applied by Fields and followed by Loaded. Other components read the JSON
    // in Load, where an exception is logged and the build goes on.
    if (const Fields* declared = entry->second.fields) {
      declared->Apply(*c, fields, type, where);
      // Checks the tap actions while building, so a kind without a handler is logged before anyone
      // taps it.
      for (const Fields::Declaration& field : declared->declarations())
        if (field.actions)
          if (std::string problem = field.actions->Problem(*this, field.kind(*c)); !problem.empty())
            LogError(problem + where());
      c->Loaded();
      continue;
    }
    try {
      c->Load(fields);
    } catch (const Json::exception& e) {
      LogError("bad fields of " + type + where() + ": " + e.what());
    }
  }
}

void Engine::StartComponents(Node& node) {
  if (node.Dying()) return;
  // Walked by index with the size read anew, because Start may add components or queue this node
  // for removal.
  for (size_t i = 0; i < node.Components().size() && !node.Dying(); ++i) {
    Component* c = node.Components()[i].get();
    if (c->started) continue;
    // Set before the call, so a Start that leads back here does not run twice.
    c->started = true;
    c->Start();
  }
  for (size_t i = 0; i < node.Children().size(); ++i) StartComponents(*node.Children()[i]);
}

void Engine::StartPending() {
  // Repeats until the list stays empty, since a Start may instantiate more nodes. The spare vector
  // keeps its capacity between calls.
  while (!pending_start_.empty()) {
    std::vector<NodeHandle> batch = std::move(spare_start_);
    batch.swap(pending_start_);
    for (NodeHandle& h : batch)
      if (Node* n = h.Get()) StartComponents(*n);
    batch.clear();
    spare_start_ = std::move(batch);
  }
}

void Engine::Frame(double dt) {
  if (config_.deterministic_io) WaitForBackground();
  RunPosted();
  StartPending();
  time_ += dt;
  ++frame_;
  scheduler_.SetClock(time_, frame_);
  const float fdt = static_cast<float>(dt);
  for (size_t i = 0; i < updaters_.size(); ++i) {
    Component* c = updaters_[i];
    // Like hidden objects everywhere, a component on a hidden node does not update.
    if (c && c->started && c->node()->ShownInTree()) c->Update(fdt);
  }
  std::erase(updaters_, nullptr);
  scheduler_.Tick();
  panels_.Step();
  StartPending();
  FlushDestroyed();
  if (!pending_scene_.empty() && scene_load_.Ready()) SwitchScene();
  Layout();
  if (config_.store) config_.store->Commit();
}

void Engine::QueueDestroy(Node* node) {
  destroy_queue_.push_back(node);
}

void Engine::FlushDestroyed() {
  if (destroy_queue_.empty()) return;
  std::vector<Node*> queue = std::move(spare_destroy_);
  queue.swap(destroy_queue_);
  // A node queued together with one of its ancestors goes with the ancestor.
  std::vector<Node*> roots = std::move(spare_roots_);
  for (Node* n : queue)
    if (!HasAncestorIn(n, queue)) roots.push_back(n);
  for (Node* n : roots) {
    if (Node* parent = n->Parent()) parent->Detach(n);  // the returned owner frees it here
  }
  MarkRedraw();
  queue.clear();
  roots.clear();
  spare_destroy_ = std::move(queue);
  spare_roots_ = std::move(roots);
}

void Engine::SetUpdating(Component* c, bool on) {
  auto it = std::find(updaters_.begin(), updaters_.end(), c);
  if (on && it == updaters_.end()) updaters_.push_back(c);
  // Set to null, not erased, because Frame may be walking the list and would skip an entry.
  if (!on && it != updaters_.end()) *it = nullptr;
}

void Engine::Forget(Component* c) {
  SetUpdating(c, false);
  scheduler_.KillOwnedBy(c);
  if (focused_ == c) focused_ = nullptr;
}

void Engine::Focus(InputField* field) {
  focused_ = field;
  MarkRedraw();
}

bool Engine::Tap(Node* node, std::string* why) {
  auto refuse = [why](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  if (!node) return refuse("no such node");
  if (!node->ShownInTree()) return refuse("hidden");
  Button* button = node->Get<Button>();
  if (!button) return refuse("not a button");
  if (!button->interactable) return refuse("not interactable");
  if (tap_hook_ && button->click) tap_hook_();
  for (size_t i = 0; i < node->Components().size() && !node->Dying(); ++i)
    node->Components()[i]->OnTap();
  ++taps_;
  StartPending();
  MarkRedraw();
  return true;
}

Node* Engine::HitTest(Node& node, float x, float y) {
  if (!node.Shown() || node.Dying()) return nullptr;
  // Later children win over earlier ones, and children over their parent, even where they reach
  // outside its rect.
  for (size_t i = node.Children().size(); i-- > 0;)
    if (Node* hit = HitTest(*node.Children()[i], x, y)) return hit;
  if (!node.WorldRect().Contains(x, y)) return nullptr;
  if (node.Get<Button>()) return &node;
  // Such an image is returned though it is no button, so TapAt finds nothing to tap and whatever
  // lies behind stays untouched.
  if (Image* image = node.Get<Image>(); image && image->blocks_taps) return &node;
  return nullptr;
}

bool Engine::TapAt(float x, float y, std::optional<double> pressed) {
  if (!scene_) return false;
  Layout();
  Node* hit = HitTest(*scene_, x, y);
  if (!hit || !hit->Get<Button>()) {
    if (focused_) Focus(nullptr);
    return false;
  }
  if (pressed && !panels_.Takes(*hit, *pressed)) return false;
  return Tap(hit);
}

void Engine::PointerDown(float x, float y) {
  Layout();
  Node* hit = scene_ ? HitTest(*scene_, x, y) : nullptr;
  press_ = {};
  press_.down = true;
  press_.x = x;
  press_.y = y;
  press_.time = time_;
  if (hit) press_.node = hit->Handle();
}

Component* Engine::OfferDrag(Node* pressed, float dx, float dy) {
  // Goes from the pressed node up to the root; the first component to return true gets the drag.
  for (Node* n = pressed; n; n = n->Parent())
    for (size_t i = 0; i < n->Components().size(); ++i)
      if (n->Components()[i]->OnDrag(dx, dy, false)) return n->Components()[i].get();
  return nullptr;
}

namespace {
// The drag target's component, when its node is still there and still holds it.
Component* Alive(const NodeHandle& node, Component* target) {
  Node* n = node.Get();
  if (!n || !target) return nullptr;
  // Compares addresses only, as target may already be freed.
  for (auto& c : n->Components())
    if (c.get() == target) return target;
  return nullptr;
}
}  // namespace

void Engine::PointerMove(float x, float y) {
  if (!press_.down) return;
  const float dx = x - press_.x, dy = y - press_.y;
  if (!press_.dragging) {
    // Squared lengths save a root. Up to the threshold the press can still end as a tap.
    if (dx * dx + dy * dy <= kDragThreshold * kDragThreshold) return;
    press_.dragging = true;
    // Offered once. If no component takes it, dragging stays true, so the release does nothing
    // instead of tapping.
    press_.target = OfferDrag(press_.node.Get(), dx, dy);
    if (press_.target) press_.target_node = press_.target->node()->Handle();
    return;
  }
  if (Component* c = Alive(press_.target_node, press_.target)) c->OnDrag(dx, dy, false);
}

void Engine::PointerUp(float x, float y) {
  if (!press_.down) return;
  PointerMove(x, y);
  Press press = std::exchange(press_, {});
  if (!press.dragging) {
    TapAt(x, y, press.time);
    return;
  }
  if (Component* c = Alive(press.target_node, press.target))
    c->OnDrag(x - press.x, y - press.y, true);
  MarkRedraw();
}

void Engine::Layout() {
  last_layout_ = {};
  if (!scene_ || !scene_->LayoutPending()) return;
  scene_->ArrangeChanged(last_layout_);
}

bool Engine::WantsEveryFrame() const {
  return std::any_of(updaters_.begin(), updaters_.end(),
                     [](Component* c) { return c && c->node()->ShownInTree(); });
}

double Engine::NextWakeIn() const {
  // A wake time already past gives 0, not a negative wait.
  return std::max(0.0, scheduler_.NextWake() - time_);
}

void Engine::Post(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  posted_.push_back(std::move(fn));
}

void Engine::RunPosted() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    // The callbacks run outside the lock, because one that calls Post would otherwise block on it.
    // What they post waits for the next call.
    batch.swap(posted_);
  }
  for (auto& fn : batch) fn();
}

void Engine::Enqueue(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    // Counted when queued, so WaitForBackground also covers jobs that no worker has taken yet.
    ++outstanding_;
    jobs_.push_back(std::move(job));
  }
  work_cv_.notify_one();
}

void Engine::ExternalJobStarted() {
  std::lock_guard lock(mutex_);
  ++outstanding_;
}

void Engine::FinishJob() {
  {
    std::lock_guard lock(mutex_);
    --outstanding_;
  }
  done_cv_.notify_all();
}

void Engine::WaitForBackground() {
  std::unique_lock lock(mutex_);
  done_cv_.wait(lock, [this] { return outstanding_.load() == 0; });
}

void Engine::WorkerLoop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      work_cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Jobs still queued are finished before a worker leaves, so the destructor's join can take
      // as long as they do.
      if (stopping_ && jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Run without the lock, so other workers can take jobs and Post is not held up.
    job();
  }
}

}  // namespace platform
