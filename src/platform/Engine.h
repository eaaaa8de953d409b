#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/DataFolder.h"
#include "platform/Fields.h"
#include "platform/Json.h"
#include "platform/Node.h"
#include "platform/PanelStack.h"
#include "platform/Random.h"
#include "platform/Routine.h"
#include "platform/Store.h"

namespace platform {

class Component;
class InputField;

struct EngineConfig {
  Store* store = nullptr;
  DataFolder* files = nullptr;
  Audio* audio = nullptr;
  Clock* clock = nullptr;
  class Http* http = nullptr;
  uint64_t seed = 0;
  // Background results are delivered at the first frame after they were asked for, whatever
  // the machine's speed: scripted runs and tests replay identically.
  bool deterministic_io = false;
};

using ComponentFactory = std::function<std::unique_ptr<Component>()>;

// The scene tree, its frame loop and the services the game is written against.
class Engine {
 public:
  explicit Engine(EngineConfig config);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Store& store() const { return *config_.store; }
  DataFolder& files() const { return *config_.files; }
  Audio& audio() const { return *config_.audio; }
  Clock& clock() const { return *config_.clock; }
  // The network port; null when the game runs without one.
  class Http* http() const {
    return config_.http;
  }
  void SetHttp(class Http* http) { config_.http = http; }
  Random& random() { return random_; }
  Scheduler& scheduler() { return scheduler_; }

  // Scenes are data files "Scenes/<name>.json". The switch happens at the end of the frame.
  void LoadScene(std::string name);
  bool SceneSwitchPending() const { return !pending_scene_.empty(); }
  Node* Scene() const { return scene_.get(); }
  // The panels open over the scene.
  PanelStack& Panels() { return panels_; }
  const std::string& SceneName() const { return scene_name_; }
  // A copy of the template "Prefabs/<name>.json" as the last child of `parent`.
  Node* Instantiate(std::string_view template_name, Node* parent);
  // Parses a node description (used for scenes and templates); `source` names the file in
  // the reports of bad fields.
  std::unique_ptr<Node> BuildNode(const Json& desc, const std::string& source = "");

  // One frame: background results, per-frame updates, routines, removals, scene switch.
  void Frame(double dt);
  double Time() const { return time_; }
  uint64_t FrameCount() const { return frame_; }

  // A tap on a node as a player makes it. False with the reason when it cannot be tapped.
  bool Tap(Node* node, std::string* why = nullptr);
  // Taps delivered so far: what keeps the state taps change looks again only after one.
  uint64_t TapCount() const { return taps_; }
  // A tap at a logical position: the topmost shown button under it, unless a panel covers it.
  // A finger's tap gives the time its press began: a button that appeared since is kept from it
  // (PanelStack::Takes).
  bool TapAt(float x, float y, std::optional<double> pressed = std::nullopt);
  void SetTapHook(std::function<void()> hook) { tap_hook_ = std::move(hook); }
  // A finger or the mouse, in logical positions. A press released where it began is a tap;
  // once it has moved more than kDragThreshold it is a drag, offered to the components of the
  // pressed node and then of its parents (OnDrag), and never a tap.
  static constexpr float kDragThreshold = 12;
  void PointerDown(float x, float y);
  void PointerMove(float x, float y);
  void PointerUp(float x, float y);
  void Focus(InputField* field);
  InputField* Focused() const { return focused_; }

  // Redraw bookkeeping: the loop draws only when something changed. The grids are arranged
  // again only where the nodes say their children changed (Node::LayoutPending).
  void MarkRedraw() { dirty_ = true; }
  bool Dirty() const { return dirty_; }
  void ClearDirty() { dirty_ = false; }
  // True while something must run every frame (an updating component on a shown node).
  bool WantsEveryFrame() const;
  // Seconds of game time until the next timed routine wants to run.
  double NextWakeIn() const;
  bool HasBackgroundWork() const { return outstanding_.load() > 0 || scheduler_.HasPendingWaits(); }
  // Positions the children of the grid containers whose children changed.
  void Layout();
  // What the last Layout walked.
  Node::LayoutCount LastLayout() const { return last_layout_; }

  // Runs `work` on a worker thread; the result is set on the main thread at a frame start.
  template <class T>
  Pending<T> RunInBackground(std::function<T()> work) {
    Pending<T> pending;
    Enqueue([this, pending, work = std::move(work)]() mutable {
      T value = work();
      Post([pending, value = std::move(value)]() mutable { pending.Set(std::move(value)); });
      FinishJob();
    });
    return pending;
  }
  // Reads and parses a JSON object file of the data folder on a worker thread.
  Pending<std::optional<Json>> LoadJsonInBackground(std::string path);
  // Work done outside the engine's workers (network requests) counts as background work too:
  // Started() before it begins, Done() after its result was Posted.
  void ExternalJobStarted();
  void ExternalJobDone() { FinishJob(); }
  // Thread-safe: `fn` runs on the main thread at the start of the next frame.
  void Post(std::function<void()> fn);

  // `fields` declares what the scene data may give the component; without it the component
  // reads its fields itself in Load and nothing is checked.
  static void RegisterComponent(const std::string& name, ComponentFactory factory,
                                const Fields* fields = nullptr);
  static const Fields* DeclaredFields(std::string_view name);
  // The kind → action name section of "Settings/actions.json" for a panel (empty when absent).
  const Json& ActionNames(std::string_view panel);

  // Called by components.
  void SetUpdating(Component* c, bool on);
  void Forget(Component* c);
  void QueueDestroy(Node* node);

 private:
  void Enqueue(std::function<void()> job);
  void FinishJob();
  void WaitForBackground();
  void StartPending();
  const Json* Template(std::string_view name);
  struct Source;
  struct Place;
  std::unique_ptr<Node> BuildNode(const Json& desc, int depth, const Source& source,
                                  const Place* parent);
  void WorkerLoop();
  void RunPosted();
  void FlushDestroyed();
  void SwitchScene();
  void StartComponents(Node& node);
  void LoadComponents(Node& node, const Json& desc, const Place& place);
  Node* HitTest(Node& node, float x, float y);
  Component* OfferDrag(Node* pressed, float dx, float dy);

  EngineConfig config_;
  Random random_;
  Scheduler scheduler_;
  std::unique_ptr<Node> scene_;
  std::string scene_name_;
  std::string pending_scene_;
  Pending<std::optional<Json>> scene_load_;
  std::vector<NodeHandle> pending_start_;
  Node::LayoutCount last_layout_;
  uint64_t taps_ = 0;
  std::vector<Node*> destroy_queue_;
  // Emptied buffers of the batches above, kept for the next frame's batch; a nested batch finds
  // them taken and makes its own.
  std::vector<NodeHandle> spare_start_;
  std::vector<Node*> spare_destroy_, spare_roots_;
  std::vector<Component*> updaters_;
  std::map<std::string, std::optional<Json>, std::less<>> template_cache_;
  std::function<void()> tap_hook_;
  std::optional<Json> action_names_;
  PanelStack panels_{*this};
  struct Press {
    bool down = false;
    bool dragging = false;
    float x = 0, y = 0;
    double time = 0;  // engine time of the press
    NodeHandle node;
    Component* target = nullptr;  // compared with the node's components before every use
    NodeHandle target_node;
  } press_;
  InputField* focused_ = nullptr;
  double time_ = 0;
  uint64_t frame_ = 0;
  bool dirty_ = true;

  std::mutex mutex_;
  std::condition_variable work_cv_;
  std::condition_variable done_cv_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::function<void()>> posted_;
  std::atomic<int> outstanding_{0};
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// Registers T under `name` with the fields it declares (T::Declared()); a T that declares none
// takes no fields at all.
template <class T>
void RegisterDeclared(const std::string& name) {
  const Fields* fields = &NoFields();
  if constexpr (requires { T::Declared(); }) fields = &T::Declared();
  Engine::RegisterComponent(
      name, [] { return std::make_unique<T>(); }, fields);
}

}  // namespace platform
